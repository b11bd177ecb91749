#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The values of the running usage session. Read by the host's threads, the
// daemon and the timers, so every field is guarded.
class CUTRuntimeConfig {
public:
    // Makes the session id and checks the "decode.xml" switch.
    CUTRuntimeConfig();
    ~CUTRuntimeConfig();

    CUTRuntimeConfig(const CUTRuntimeConfig&) = delete;
    CUTRuntimeConfig& operator=(const CUTRuntimeConfig&) = delete;

    bool IsProductInfoSet() const { return mProductInfoSet.load(); }
    void SetProductInfoSet(bool value) { mProductInfoSet.store(value); }
    bool GetTransferFlag() const { return mTransferFlag.load(); }
    void SetTransferFlag(bool value) { mTransferFlag.store(value); }

    // Four-part version of the library, made on first request.
    std::u16string GetVersionText();
    std::u16string GetProductIndFolder() const;  // "QUILLET"
    std::u16string GetProductFolder() const;     // "QUILLET/<line>_<release>" once accepted
    void SetProductFolder(const std::u16string& value);
    std::u16string GetSessionId() const;

    std::u16string GetProductLineId() const;
    void SetProductLineId(const std::u16string& value);
    std::u16string GetReleaseId() const;
    void SetReleaseId(const std::u16string& value);
    std::u16string GetSerialNumber() const;
    void SetSerialNumber(const std::u16string& value);
    std::u16string GetReleaseType() const;
    void SetReleaseType(const std::u16string& value);
    std::u16string GetCountryCode() const;
    void SetCountryCode(const std::u16string& value);
    std::u16string GetLanguage() const;
    void SetLanguage(const std::u16string& value);
    std::u16string GetLogin() const;
    void SetLogin(const std::u16string& value);
    std::u16string GetLicenseProductLineId() const;
    void SetLicenseProductLineId(const std::u16string& value);
    std::u16string GetLicenseReleaseId() const;
    void SetLicenseReleaseId(const std::u16string& value);
    std::u16string GetLicenseReleaseType() const;
    void SetLicenseReleaseType(const std::u16string& value);
    std::u16string GetProgramType() const;
    void SetProgramType(const std::u16string& value);

    // Operating-system facts; each request whose field is still empty runs
    // the system query over all four fields.
    void GetOsInfo(std::u16string& name, std::u16string& localeId, std::u16string& servicePack);
    std::u16string GetDomain();

    int64_t GetStartTime() const { return mStartTime.load(); }
    void SetStartTime(int64_t seconds) { mStartTime.store(seconds); }
    int64_t GetEndTime() const { return mEndTime.load(); }
    void SetEndTime(int64_t seconds) { mEndTime.store(seconds); }
    int32_t GetCrashFlag() const { return mCrashFlag.load(); }
    void SetCrashFlag(int32_t value) { mCrashFlag.store(value); }
    int32_t GetBetaFlag() const { return mBetaFlag.load(); }
    void SetBetaFlag(int32_t value) { mBetaFlag.store(value); }

private:
    std::u16string Read(const std::u16string& field) const;
    void Write(std::u16string& field, const std::u16string& value);
    void QueryOs();

    std::atomic<bool> mProductInfoSet{false};
    std::atomic<bool> mTransferFlag{false};
    mutable std::mutex mLock;  // guards the texts below
    std::u16string mVersionText;
    std::u16string mProductIndFolder;
    std::u16string mProductFolder;
    std::u16string mSessionId;
    std::u16string mProductLineId;
    std::u16string mReleaseId;
    std::u16string mSerialNumber;
    std::u16string mReleaseType;
    std::u16string mCountryCode;
    std::u16string mLanguage;
    std::u16string mLogin;
    std::u16string mLicenseProductLineId;
    std::u16string mLicenseReleaseId;
    std::u16string mLicenseReleaseType;
    std::u16string mProgramType;
    std::u16string mOsName;
    std::u16string mOsLocaleId;
    std::u16string mOsServicePack;
    std::u16string mDomain;
    std::atomic<int64_t> mStartTime{-1};
    std::atomic<int64_t> mEndTime{-1};
    std::atomic<int32_t> mCrashFlag{0};
    std::atomic<int32_t> mBetaFlag{0};
};
