#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CUTObject.h"
#include "CUTSingleton.h"

class CUTProductInfo;
class CUTUserInfo;
class CUTRuntimeConfig;
class CUTStaticConfig;

// Front of all usage-library configuration: typed settings with their beta
// variants, folders and paths, the receiving URL, the start-up access
// checks and the values of the running session. Periods are milliseconds.
//
// The process-wide instance comes from CUTSingleton<CUTConfigManager>;
// a short-lived one (fresh session values, freshly loaded stores) is
// built with CUTConfigManager(CUTConfigManager::Lifetime::ShortLived).
class CUTConfigManager : public CUTObject, public CUTSingleton<CUTConfigManager> {
    friend class CUTSingleton<CUTConfigManager>;

public:
    enum class Lifetime { ProcessWide, ShortLived };

    // Only the process-wide manager destroys the key table with itself.
    explicit CUTConfigManager(Lifetime lifetime);
    ~CUTConfigManager() override;

    CUTConfigManager(const CUTConfigManager&) = delete;
    CUTConfigManager& operator=(const CUTConfigManager&) = delete;

    virtual std::u16string GetReceivingHost();
    virtual int64_t GetCommunicationWaitTime();
    virtual int64_t GetCommunicationCheckTime();
    virtual int64_t GetCommunicationRetryTimes();
    virtual int64_t GetCommunicationRetryWaitTime();
    virtual int64_t GetCommunicationServerRestartWaitTime();
    // Never below 10240.
    virtual int64_t GetMaxPayloadSize();
    // Stores size as MaxPayloadSize (saved at once) when it is below
    // MaxDiskSpaceAllowableSize.
    virtual void LimitMaxPayloadSize(int64_t size);

    int64_t GetCommunicationTimeOut();
    int32_t GetMaxFileCount();
    int64_t GetMaxDiskSpaceAllowableSize();
    int32_t GetLogLevel();
    int64_t GetMaxLogFileSize();
    int32_t GetMaxLogFileCount();
    bool IsLoggingEnabled();
    void SetEnableLogging(bool value);
    void SetLogLevel(int32_t value);
    int64_t GetLastSendTimestamp(bool reload);
    void SetLastSendTimestamp(int64_t value, bool saveNow);
    std::u16string GetStoredLogin(bool reload);
    bool SetStoredLogin(const std::u16string& text, bool saveNow);  // false: not saved
    bool SaveConfig();

    // Empty when the special-folder query fails (asked again next time).
    std::u16string GetRootFolder();
    std::u16string GetTranscriptFolder();
    std::u16string GetLogFolder();
    std::u16string GetLogFilePath();
    std::u16string GetReceivingURL();

    bool CheckAccess();
    bool CheckProductStoreAccess();
    bool CheckTranscriptFolderAccess();

    void InitProductInfo(const CUTProductInfo* product, const CUTUserInfo* user);
    void RefreshProductFields(const CUTProductInfo* product, const CUTUserInfo* user);
    bool IsProductInfoSet();
    bool IsBeta();
    std::u16string GetUTComponentVersion();

    void SetStartTime(int64_t seconds);
    void SetEndTime(int64_t seconds);
    void SetCrashFlag(int32_t value);
    void SetTransferFlag(bool value);
    bool GetTransferFlag();
    std::u16string GetSessionId();
    int64_t GetStartTime();
    int64_t GetEndTime();
    int32_t GetCrashFlag();
    std::shared_ptr<CUTRuntimeConfig> GetRuntimeConfig();
    void GetOsInfo(std::u16string& name, std::u16string& localeId, std::u16string& servicePack);
    std::u16string GetDomain();

    std::u16string GetLoginValue();
    std::u16string GetLanguage();
    std::u16string GetSerialNumber();
    std::u16string GetCountryCode();
    std::u16string GetReleaseType();
    std::u16string GetProductLineId();
    std::u16string GetReleaseId();
    std::u16string GetLicenseProductLineId();
    std::u16string GetLicenseReleaseId();
    std::u16string GetLicenseReleaseType();
    std::u16string GetProgramType();

    // "QUILLET/<product line id>_<release id>" once product information is
    // accepted, else empty.
    std::u16string GetProductFolderText();
    std::shared_ptr<CUTStaticConfig> GetStaticConfig();

private:
    CUTConfigManager();
    void ConfigureLog();

    std::shared_ptr<CUTStaticConfig> mStaticConfig;
    std::shared_ptr<CUTRuntimeConfig> mRuntimeConfig;
    std::mutex mCacheLock;  // guards the cached texts
    std::u16string mTranscriptFolder;
    std::u16string mLogFolder;
    std::u16string mLogFilePath;
    std::u16string mRootFolder;
    std::u16string mReceivingURL;
    Lifetime mLifetime;
};
