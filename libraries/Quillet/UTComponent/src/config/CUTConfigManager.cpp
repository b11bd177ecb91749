#include "CUTConfigManager.h"

#include <algorithm>
#include <optional>

#include "CUTConfigCommon.h"
#include "CUTLoggerManager.h"
#include "CUTProductInfo.h"
#include "CUTRuntimeConfig.h"
#include "CUTStaticConfig.h"
#include "CUTUserInfo.h"
#include "UTSystemInfo.h"
#include "UTUtilities.h"

namespace {

const int64_t kMinPayloadSize = 10240;

// The text of an exported record; nothing for a null text.
std::optional<std::u16string> RecordText(const vorqSTRING& record)
{
    if (record.text == nullptr)
        return std::nullopt;
    if (record.length == -1)
        return std::u16string(record.text);
    if (record.length > 0)
        return std::u16string(record.text, static_cast<size_t>(record.length));
    return std::u16string();
}

// A product id that stays one folder name: no separator (either way
// round), no "..", no NUL that would cut the path short.
bool NamesOneFolder(const std::u16string& id)
{
    return id.find_first_of(std::u16string(u"/\\\0", 3)) == std::u16string::npos &&
           id.find(u"..") == std::u16string::npos;
}

std::u16string RecordTextOrEmpty(const vorqSTRING& record)
{
    return RecordText(record).value_or(std::u16string());
}

}  // namespace

CUTConfigManager::CUTConfigManager() : CUTConfigManager(Lifetime::ProcessWide) {}

CUTConfigManager::CUTConfigManager(Lifetime lifetime) : mLifetime(lifetime)
{
    mRuntimeConfig = std::make_shared<CUTRuntimeConfig>();
    mStaticConfig =
        std::make_shared<CUTStaticConfig>(mRuntimeConfig->GetProductIndFolder(), mRuntimeConfig->GetProductFolder());
    if (IsLoggingEnabled())
        ConfigureLog();
}

CUTConfigManager::~CUTConfigManager()
{
    mStaticConfig.reset();
    mRuntimeConfig.reset();
    if (mLifetime == Lifetime::ProcessWide)
        CUTSingleton<CUTConfigCommon>::Destroy();
}

void CUTConfigManager::ConfigureLog()
{
    const std::u16string folder = GetLogFolder();
    const std::u16string file = GetLogFilePath();
    CUTSingleton<CUTLoggerManager>::Instance()->Configure(folder.c_str(), file.c_str(), GetMaxLogFileSize(),
                                                          GetMaxLogFileCount(), GetLogLevel());
}

// ---- settings ----

std::u16string CUTConfigManager::GetReceivingHost()
{
    return mStaticConfig->GetString(IsBeta() ? u"ReceivingHostBeta" : u"ReceivingHost", false);
}

int64_t CUTConfigManager::GetCommunicationWaitTime()
{
    return mStaticConfig->GetNumber(IsBeta() ? u"CommunicationWaitTimeBeta" : u"CommunicationWaitTime", false);
}

int64_t CUTConfigManager::GetCommunicationCheckTime()
{
    return mStaticConfig->GetNumber(u"CommunicationCheckTime", false);
}

int64_t CUTConfigManager::GetCommunicationRetryTimes()
{
    return mStaticConfig->GetNumber(u"CommunicationRetryTimes", false);
}

int64_t CUTConfigManager::GetCommunicationRetryWaitTime()
{
    return mStaticConfig->GetNumber(u"CommunicationRetryWaitTime", false);
}

int64_t CUTConfigManager::GetCommunicationServerRestartWaitTime()
{
    return mStaticConfig->GetNumber(u"CommunicationServerRestartWaitTime", false);
}

int64_t CUTConfigManager::GetMaxPayloadSize()
{
    const int64_t size = mStaticConfig->GetNumber(IsBeta() ? u"MaxPayloadSizeBeta" : u"MaxPayloadSize", false);
    return std::max(size, kMinPayloadSize);
}

void CUTConfigManager::LimitMaxPayloadSize(int64_t size)
{
    if (size < GetMaxDiskSpaceAllowableSize())
        mStaticConfig->SetNumber(u"MaxPayloadSize", size, true);
}

int64_t CUTConfigManager::GetCommunicationTimeOut()
{
    return mStaticConfig->GetNumber(u"CommunicationTimeOut", false);
}

int32_t CUTConfigManager::GetMaxFileCount() { return mStaticConfig->GetInt(u"MaxFileCount", false); }

int64_t CUTConfigManager::GetMaxDiskSpaceAllowableSize()
{
    return mStaticConfig->GetNumber(u"MaxDiskSpaceAllowableSize", false);
}

int32_t CUTConfigManager::GetLogLevel() { return mStaticConfig->GetInt(u"LogLevel", false); }

int64_t CUTConfigManager::GetMaxLogFileSize() { return mStaticConfig->GetNumber(u"MaxLogFileSize", false); }

int32_t CUTConfigManager::GetMaxLogFileCount() { return mStaticConfig->GetInt(u"MaxLogFileCount", false); }

bool CUTConfigManager::IsLoggingEnabled() { return mStaticConfig->GetBool(u"EnableLogging", false); }

void CUTConfigManager::SetEnableLogging(bool value) { mStaticConfig->SetBool(u"EnableLogging", value, false); }

void CUTConfigManager::SetLogLevel(int32_t value) { mStaticConfig->SetInt(u"LogLevel", value, false); }

int64_t CUTConfigManager::GetLastSendTimestamp(bool reload)
{
    return mStaticConfig->GetNumber(u"LastSendTimestamp", reload);
}

void CUTConfigManager::SetLastSendTimestamp(int64_t value, bool saveNow)
{
    mStaticConfig->SetNumber(u"LastSendTimestamp", value, saveNow);
}

std::u16string CUTConfigManager::GetStoredLogin(bool reload)
{
    return mStaticConfig->GetString(u"TessarinLogin", reload);
}

bool CUTConfigManager::SetStoredLogin(const std::u16string& text, bool saveNow)
{
    return mStaticConfig->SetString(u"TessarinLogin", text, saveNow);
}

bool CUTConfigManager::SaveConfig() { return mStaticConfig->SaveAll(); }

// ---- folders ----

std::u16string CUTConfigManager::GetRootFolder()
{
    std::lock_guard<std::mutex> guard(mCacheLock);
    if (mRootFolder.empty()) {
        std::u16string base;
        if (GetUserAppDataFolder(base) && !base.empty())
            mRootFolder = base + u"/Tessarin" + u"/" + mRuntimeConfig->GetProductIndFolder();
    }
    return mRootFolder;
}

std::u16string CUTConfigManager::GetTranscriptFolder()
{
    std::lock_guard<std::mutex> guard(mCacheLock);
    if (mTranscriptFolder.empty()) {
        const std::u16string productFolder = mRuntimeConfig->GetProductFolder();
        std::u16string base;
        // Before product information is accepted there is no product folder;
        // an empty text makes the callers' checks fail instead of writing
        // into the Tessarin folder itself.
        if (!productFolder.empty() && GetUserAppDataFolder(base) && !base.empty())
            mTranscriptFolder = base + u"/Tessarin" + u"/" + productFolder + u"/" + u"Transcripts";
    }
    return mTranscriptFolder;
}

std::u16string CUTConfigManager::GetLogFolder()
{
    const std::u16string root = GetRootFolder();
    std::lock_guard<std::mutex> guard(mCacheLock);
    if (mLogFolder.empty())
        mLogFolder = root;
    return mLogFolder;
}

std::u16string CUTConfigManager::GetLogFilePath()
{
    const std::u16string root = GetRootFolder();
    std::lock_guard<std::mutex> guard(mCacheLock);
    if (mLogFilePath.empty() && !root.empty())
        mLogFilePath = root + u"/" + u"QUILLETLog" + u".log";
    return mLogFilePath;
}

std::u16string CUTConfigManager::GetReceivingURL()
{
    {
        std::lock_guard<std::mutex> guard(mCacheLock);
        if (!mReceivingURL.empty())
            return mReceivingURL;
    }
    std::u16string host = GetReceivingHost();
    std::u16string servlet = mStaticConfig->GetString(u"ReceivingServlet", false);
    if (!host.empty() && host.back() == u'/')
        host.pop_back();
    if (servlet.empty() || servlet.front() != u'/')
        servlet.insert(servlet.begin(), u'/');

    std::lock_guard<std::mutex> guard(mCacheLock);
    if (mReceivingURL.empty())
        mReceivingURL = host + servlet;
    return mReceivingURL;
}

// ---- access checks ----

bool CUTConfigManager::CheckAccess()
{
    const std::u16string shared = u"/Tessarin" + std::u16string(u"/") + u"QUILLET" + u"/";

    std::u16string common;
    const bool haveCommon = GetCommonAppDataFolder(common) && !common.empty();
    const std::u16string piUiFolder = common + shared;
    if (!haveCommon || !CanCreateFolderIn(piUiFolder.c_str()))
        UTLOG(UT_LOG_DEVDBG, "Have no access to PI_UI folder!");

    bool ok = true;
    std::u16string user;
    const bool haveUser = GetUserAppDataFolder(user) && !user.empty();
    const std::u16string piUdFolder = user + shared;
    if (!haveUser || !CanCreateFolderIn(piUdFolder.c_str())) {
        UTLOG(UT_LOG_ERROR, "Have no access to PI_UD folder!");
        ok = false;
    }

    const std::u16string piUdFile = piUdFolder + u"ProdInd_UserDep.cur";
    if (!haveUser || !IsFileWritable(piUdFile.c_str())) {
        UTLOG(UT_LOG_ERROR, "Have no access to PI_UD Config File!");
        ok = false;
    }
    return ok;
}

bool CUTConfigManager::CheckProductStoreAccess()
{
    const std::u16string productFolder = mRuntimeConfig->GetProductFolder();
    std::u16string user;
    if (productFolder.empty() || !GetUserAppDataFolder(user) || user.empty())
        return false;
    const std::u16string path = user + u"/Tessarin" + u"/" + productFolder + u"/" + u"ProdDep_UserDep.cur";
    return IsFileWritable(path.c_str());
}

bool CUTConfigManager::CheckTranscriptFolderAccess()
{
    const std::u16string folder = GetTranscriptFolder();
    if (folder.empty())
        return false;
    const std::u16string text = folder + u"/";
    CreateDirectoryTree(text.c_str(), kUserOnlyFolderMode);
    return CanCreateFolderIn(text.c_str());
}

// ---- product information ----

void CUTConfigManager::RefreshProductFields(const CUTProductInfo* product, const CUTUserInfo* user)
{
    if (user != nullptr)
        mRuntimeConfig->SetLogin(RecordTextOrEmpty(user->GetLogin()));
    if (product != nullptr) {
        mRuntimeConfig->SetProgramType(RecordTextOrEmpty(product->GetProgramType()));
        mRuntimeConfig->SetSerialNumber(RecordTextOrEmpty(product->GetSerialNumber()));
    }
}

void CUTConfigManager::InitProductInfo(const CUTProductInfo* product, const CUTUserInfo* user)
{
    RefreshProductFields(product, user);
    if (mRuntimeConfig->IsProductInfoSet() || product == nullptr)
        return;

    const std::u16string lineId = RecordTextOrEmpty(product->GetProductLineId());
    mRuntimeConfig->SetProductLineId(lineId);
    if (lineId.empty())
        return;
    const std::u16string releaseId = RecordTextOrEmpty(product->GetReleaseId());
    mRuntimeConfig->SetReleaseId(releaseId);
    if (releaseId.empty())
        return;
    // The two ids name the product's folder: they must not lead out of it.
    if (!NamesOneFolder(lineId) || !NamesOneFolder(releaseId)) {
        UTLOG(UT_LOG_ERROR, "Product line id or release id holds a path separator or \"..\"!");
        return;
    }

    const std::optional<std::u16string> releaseType = RecordText(product->GetReleaseType());
    mRuntimeConfig->SetReleaseType(releaseType.value_or(std::u16string()));
    if (releaseType) {
        if (*releaseType == u"F" || *releaseType == u"f") {
            mRuntimeConfig->SetBetaFlag(0);
        } else {
            mRuntimeConfig->SetBetaFlag(1);
            SetEnableLogging(true);
            SetLogLevel(UT_LOG_DEVDBG);
            ConfigureLog();
        }
    }

    mRuntimeConfig->SetCountryCode(RecordTextOrEmpty(product->GetCountryCode()));
    mRuntimeConfig->SetLanguage(RecordTextOrEmpty(product->GetLanguage()));
    mRuntimeConfig->SetLicenseProductLineId(RecordTextOrEmpty(product->GetLicenseProductLineId()));
    mRuntimeConfig->SetLicenseReleaseId(RecordTextOrEmpty(product->GetLicenseReleaseId()));
    mRuntimeConfig->SetLicenseReleaseType(RecordTextOrEmpty(product->GetLicenseReleaseType()));

    mRuntimeConfig->SetProductInfoSet(true);
    mRuntimeConfig->SetProductFolder(mRuntimeConfig->GetProductIndFolder() + u"/" + lineId + u"_" + releaseId);
}

bool CUTConfigManager::IsProductInfoSet() { return mRuntimeConfig->IsProductInfoSet(); }
bool CUTConfigManager::IsBeta() { return mRuntimeConfig->GetBetaFlag() != 0; }
std::u16string CUTConfigManager::GetUTComponentVersion() { return mRuntimeConfig->GetVersionText(); }

// ---- runtime values ----

void CUTConfigManager::SetStartTime(int64_t seconds) { mRuntimeConfig->SetStartTime(seconds); }
void CUTConfigManager::SetEndTime(int64_t seconds) { mRuntimeConfig->SetEndTime(seconds); }
void CUTConfigManager::SetCrashFlag(int32_t value) { mRuntimeConfig->SetCrashFlag(value); }
void CUTConfigManager::SetTransferFlag(bool value) { mRuntimeConfig->SetTransferFlag(value); }
bool CUTConfigManager::GetTransferFlag() { return mRuntimeConfig->GetTransferFlag(); }
std::u16string CUTConfigManager::GetSessionId() { return mRuntimeConfig->GetSessionId(); }
int64_t CUTConfigManager::GetStartTime() { return mRuntimeConfig->GetStartTime(); }
int64_t CUTConfigManager::GetEndTime() { return mRuntimeConfig->GetEndTime(); }
int32_t CUTConfigManager::GetCrashFlag() { return mRuntimeConfig->GetCrashFlag(); }
std::shared_ptr<CUTRuntimeConfig> CUTConfigManager::GetRuntimeConfig() { return mRuntimeConfig; }

void CUTConfigManager::GetOsInfo(std::u16string& name, std::u16string& localeId, std::u16string& servicePack)
{
    mRuntimeConfig->GetOsInfo(name, localeId, servicePack);
}

std::u16string CUTConfigManager::GetDomain() { return mRuntimeConfig->GetDomain(); }

std::u16string CUTConfigManager::GetLoginValue() { return mRuntimeConfig->GetLogin(); }
std::u16string CUTConfigManager::GetLanguage() { return mRuntimeConfig->GetLanguage(); }
std::u16string CUTConfigManager::GetSerialNumber() { return mRuntimeConfig->GetSerialNumber(); }
std::u16string CUTConfigManager::GetCountryCode() { return mRuntimeConfig->GetCountryCode(); }
std::u16string CUTConfigManager::GetReleaseType() { return mRuntimeConfig->GetReleaseType(); }
std::u16string CUTConfigManager::GetProductLineId() { return mRuntimeConfig->GetProductLineId(); }
std::u16string CUTConfigManager::GetReleaseId() { return mRuntimeConfig->GetReleaseId(); }
std::u16string CUTConfigManager::GetLicenseProductLineId() { return mRuntimeConfig->GetLicenseProductLineId(); }
std::u16string CUTConfigManager::GetLicenseReleaseId() { return mRuntimeConfig->GetLicenseReleaseId(); }
std::u16string CUTConfigManager::GetLicenseReleaseType() { return mRuntimeConfig->GetLicenseReleaseType(); }
std::u16string CUTConfigManager::GetProgramType() { return mRuntimeConfig->GetProgramType(); }

std::u16string CUTConfigManager::GetProductFolderText() { return mRuntimeConfig->GetProductFolder(); }
std::shared_ptr<CUTStaticConfig> CUTConfigManager::GetStaticConfig() { return mStaticConfig; }
