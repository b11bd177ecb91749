#include "CUTFacade.h"

#include <ace/Init_ACE.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <exception>
#include <string>

#include "CUTConfigCommon.h"
#include "CUTConfigManager.h"
#include "CUTException.h"
#include "CUTLoggerManager.h"
#include "CUTStaticConfig.h"
#include "CUTStringConverter.h"
#include "CUTTranscriptManager.h"
#include "TessarinUserInfo.h"
#include "UTLifecycle.h"

namespace {

// Whether this library holds a start of the ACE run time, so that repeated
// failed starts do not pile up ACE::init calls that no fini balances.
std::atomic<bool> gAceStarted{false};

// Holds the login that GetUserID hands out.
TessarinUserInfo& StoredLoginHolder()
{
    static TessarinUserInfo holder;
    return holder;
}

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

void LogUnexpected(const char* operation)
{
    try {
        throw;
    } catch (const CUTException& e) {
        ReportException(e);
    } catch (const std::exception& e) {
        UTLOG(UT_LOG_ERROR, "%s: %s", operation, e.what());
    } catch (...) {
        UTLOG(UT_LOG_ERROR, "%s: unknown error", operation);
    }
}

}  // namespace

void UTTeardownRuntime()
{
    CUTTranscriptManager::Destroy();
    CUTConfigManager::Destroy();
    if (gAceStarted.exchange(false)) ACE::fini();
}

UTStatus CUTFacade::InitUTComponent()
{
    if (UTIsStarted()) return UT_STARTED;
    try {
        UTSetInUse(true);
        UTSetShuttingDown(false);
        if (!gAceStarted.load()) {
            if (ACE::init() == -1) return UT_ERR_RUNTIME_NOT_STARTED;
            gAceStarted.store(true);
        }
        UTSetClientMode(0);

        CUTConfigCommon::Instance();
        CUTConfigManager* config = CUTConfigManager::Instance();
        if (!config->CheckAccess()) return UT_ERR_NO_DATA_ACCESS;

        CUTTranscriptManager::Instance();
        UTSetStarted(true);
        UTRegisterExitTeardown();

        TessarinUserInfo saved;
        saved.SetLogin(GetUserID());
        SetUserID(&saved);

        UTLOG(UT_LOG_DEVDBG, "client version : %s", UTToUtf8(config->GetUTComponentVersion()).c_str());
        return UT_STARTED;
    } catch (...) {
        LogUnexpected("InitUTComponent");
        // The managers could not be built: the data folder is out of reach.
        return UTIsStarted() ? UT_STARTED : UT_ERR_NO_DATA_ACCESS;
    }
}

UTStatus CUTFacade::SetProductInfo(const CUTProductInfo* product, const CUTUserInfo* user)
{
    if (!UTIsStarted()) return UT_ERR_NOT_STARTED;
    try {
        CUTConfigManager* config = CUTConfigManager::Instance();

        TessarinUserInfo storedLogin;
        const CUTUserInfo* chosen = user;
        if (user == nullptr || user->GetLogin().text == nullptr) {
            storedLogin.SetLogin(GetUserID());
            chosen = &storedLogin;
        }

        if (config->IsProductInfoSet()) {
            config->RefreshProductFields(product, chosen);
        } else {
            if (product == nullptr) return UT_ERR_NO_PRODUCT_INFO;
            config->InitProductInfo(product, chosen);
            if (!config->IsProductInfoSet()) return UT_ERR_NO_PRODUCT_INFO;
            config->GetStaticConfig()->LoadProductStore(config->GetProductFolderText());
        }

        if (!config->CheckProductStoreAccess()) {
            UTLOG(UT_LOG_ERROR, "We DONT HAVE Permission to Write Transcript file!");
            return UT_ERR_PRODUCT_STORE_NOT_WRITABLE;
        }
        if (!config->CheckTranscriptFolderAccess()) {
            UTLOG(UT_LOG_ERROR, "We DONT HAVE Permission to Write Transcript file!");
            return UT_ERR_TRANSCRIPT_FOLDER_NOT_WRITABLE;
        }
        CUTTranscriptManager::Instance()->OnSendNow();
        return UT_PRODUCT_ACCEPTED;
    } catch (...) {
        LogUnexpected("SetProductInfo");
        return UT_ERR_PRODUCT_STORE_NOT_WRITABLE;
    }
}

UTStatus CUTFacade::LogUsageData()
{
    if (!UTIsStarted()) return UT_ERR_NOT_STARTED;
    try {
        CUTConfigManager* config = CUTConfigManager::Instance();
        if (!config->IsProductInfoSet()) return UT_ERR_NO_PRODUCT_INFO;
        config->SetStartTime(NowSeconds());
        return CUTTranscriptManager::Instance()->SerializeTranscript() ? UT_USAGE_LOGGED
                                                                        : UT_ERR_TRANSCRIPT_NOT_WRITTEN;
    } catch (...) {
        LogUnexpected("LogUsageData");
        return UT_ERR_TRANSCRIPT_NOT_WRITTEN;
    }
}

UTStatus CUTFacade::OnCrash()
{
    if (!UTIsStarted()) return UT_ERR_NOT_STARTED;
    try {
        CUTConfigManager* config = CUTConfigManager::Instance();
        if (!config->IsProductInfoSet()) return UT_ERR_NO_PRODUCT_INFO;
        config->SetCrashFlag(1);
        config->SetEndTime(NowSeconds());
        return CUTTranscriptManager::Instance()->SerializeTranscript() ? UT_CRASH_RECORDED
                                                                        : UT_ERR_CRASH_NOT_WRITTEN;
    } catch (...) {
        LogUnexpected("OnCrash");
        return UT_ERR_CRASH_NOT_WRITTEN;
    }
}

UTStatus CUTFacade::CleanUp()
{
    if (!UTIsStarted()) return UT_ERR_NOT_STARTED;
    try {
        CUTConfigManager::Instance()->SetEndTime(NowSeconds());
    } catch (...) {
        LogUnexpected("CleanUp");
    }
    UTSetShuttingDown(true);
    try {
        UTTeardownRuntime();
    } catch (...) {
        LogUnexpected("CleanUp");
    }
    UTSetStarted(false);
    UTSetInUse(false);
    return UT_CLEANED_UP;
}

void CUTFacade::RegisterCallbackFunction(UTCallbackFunction fn)
{
    try {
        CUTTranscriptManager::Instance()->SetCallbackFunction(fn);
    } catch (...) {
        LogUnexpected("RegisterCallbackFunction");
    }
}

UTStatus CUTFacade::SetUserID(const CUTUserInfo* user)
{
    if (user == nullptr) return UT_ERR_NO_USER;
    try {
        const vorqSTRING& login = user->GetLogin();
        std::u16string text;
        if (login.text != nullptr && login.length > 0) text.assign(login.text, static_cast<size_t>(login.length));
        else if (login.text != nullptr && login.length == -1) text = login.text;

        // Before a start there is no session to keep: a short-lived manager
        // stores the login without creating the process-wide one.
        bool saved = false;
        if (CUTConfigManager* config = CUTConfigManager::Peek()) {
            saved = config->SetStoredLogin(text, true);
        } else {
            CUTConfigManager shortLived(CUTConfigManager::Lifetime::ShortLived);
            saved = shortLived.SetStoredLogin(text, true);
        }
        UTLOG(UT_LOG_DEVDBG, "Tessarin Login value : %s", UTToOem(text).c_str());
        // The per-user store could not be written (full disk, no access):
        // the login is not stored, and saying so is the caller's due.
        if (!saved) return UT_ERR_NO_DATA_ACCESS;
    } catch (...) {
        LogUnexpected("SetUserID");
        // The store could not be reached.
        return UT_ERR_NO_DATA_ACCESS;
    }
    return UT_LOGIN_STORED;
}

const vorqSTRING& CUTFacade::GetUserID()
{
    TessarinUserInfo& holder = StoredLoginHolder();
    std::u16string login;
    try {
        CUTConfigManager shortLived(CUTConfigManager::Lifetime::ShortLived);
        login = shortLived.GetStoredLogin(false);
    } catch (...) {
        LogUnexpected("GetUserID");
        login.clear();
    }
    vorqSTRING record{nullptr, 0};
    if (!login.empty()) record = {login.c_str(), static_cast<int32_t>(login.size())};
    holder.SetLogin(record);
    return holder.GetLogin();
}
