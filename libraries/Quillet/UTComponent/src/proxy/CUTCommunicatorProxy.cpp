// Proxy discovery and the proxy credential prompt of the upload.

#include <memory>

#include "CUTCommunicator.h"
#include "CUTConfigManager.h"
#include "CUTProxyDlg.h"
#include "CUTStringConverter.h"
#include "CUTTranscriptManager.h"
#include "QuilletSettings.h"
#include "tsplatform/AutoProxy.h"
#include "tsplatform/InternetSettings.h"

namespace {

const char* UploadScheme(const std::string& url)
{
    size_t end = url.find("://");
    std::string scheme = end == std::string::npos ? std::string() : url.substr(0, end);
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return scheme == "https" ? "https" : "http";
}

}  // namespace

bool CUTCommunicator::DetectProxy(std::string& proxyText)
{
    tsplatform::CurrentUserProxyConfig user;
    if (!tsplatform::GetCurrentUserProxyConfig(user)) return false;
    const bool autoDetect = user.autoDetect;
    const std::u16string scriptUrl = user.autoConfigUrl;
    const std::u16string manual = user.proxy;
    const char* scheme = UploadScheme(mURL);

    std::u16string found;
    if (autoDetect || !scriptUrl.empty()) {
        tsplatform::AutoProxySession session;
        if (session.Open()) {
            tsplatform::AutoProxyOptions options;
            if (scriptUrl.empty()) {
                options.autoDetect = true;
                options.autoDetectFlags = tsplatform::kAutoDetectDhcp | tsplatform::kAutoDetectDnsA;
            } else {
                options.configUrl = scriptUrl;
            }
            options.autoLogonIfChallenged = true;
            tsplatform::ProxyForUrl info;
            if (session.GetProxyForUrl(UTFromUtf8(QUILLET_SETTING_PROXY_TEST_URL), options, info)) {
                std::u16string proxy = tsplatform::ProxyEntryForScheme(info.proxy, scheme);
                if (proxy.find(u':') != std::u16string::npos) found = proxy;
            }
            session.Close();
        }
    }

    if (found.empty()) {
        std::u16string proxy = tsplatform::ProxyEntryForScheme(manual, scheme);
        if (proxy.find(u':') != std::u16string::npos) found = proxy;
    }

    if (found.empty()) {
        tsplatform::DefaultProxyConfig machine;
        if (tsplatform::GetDefaultProxyConfig(machine)) found = tsplatform::ProxyEntryForScheme(machine.proxy, scheme);
    }

    if (found.empty()) return false;
    proxyText = UTToOem(found);
    return !proxyText.empty();
}

void CUTCommunicator::PromptProxyCredentials(std::string& userPwd, const std::string& proxyText)
{
    // No apartment or control classes to set up: the dialog's window is a
    // program of its own.
    std::unique_ptr<CUTProxyDlg> dialog(new CUTProxyDlg);
    // The name is shown and handed to the prompt program: never a password.
    dialog->SetProxyName(UTFromUtf8(tsplatform::ProxyWithoutCredentials(proxyText)));
    const std::u16string language = CUTConfigManager::Instance()->GetLanguage();
    dialog->SetLocale(language.c_str());

    UTCallbackFunction callback = nullptr;
    if (CUTTranscriptManager* manager = CUTTranscriptManager::Peek()) callback = manager->GetCallbackFunction();
    if (callback != nullptr) callback(true);
    dialog->DoModal();
    if (callback != nullptr) callback(false);

    std::u16string userName = dialog->GetEnteredUserName();
    std::u16string password = dialog->GetEnteredPassword();
    if (!userName.empty() && !password.empty()) {
        std::u16string entry = userName + u":" + password;
        userPwd = UTToOem(entry);
        std::fill(entry.begin(), entry.end(), u'\0');
    }
    std::fill(password.begin(), password.end(), u'\0');
    dialog.reset();
}
