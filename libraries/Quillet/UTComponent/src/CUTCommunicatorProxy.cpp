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

bool EqualsNoCase(const std::u16string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char16_t x = a[i];
        char16_t y = static_cast<char16_t>(b[i]);
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

std::u16string Trimmed(const std::u16string& text)
{
    size_t first = text.find_first_not_of(u" \t");
    if (first == std::u16string::npos) return std::u16string();
    size_t last = text.find_last_not_of(u" \t");
    return text.substr(first, last - first + 1);
}

// libcurl takes one proxy, while Windows texts may hold a list
// ("a:1;b:2" from automatic configuration) or one proxy per protocol
// ("http=a:1;https=b:2"). The upload uses the entry for its own scheme,
// else the one for all protocols, else the first of a plain list; a text
// that names only other protocols gives none.
std::u16string ProxyForScheme(const std::u16string& text, const char* scheme)
{
    std::u16string bare;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"; ", start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string entry = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (entry.empty()) continue;
        size_t eq = entry.find(u'=');
        if (eq == std::u16string::npos) {
            if (bare.empty()) bare = entry;
        } else if (EqualsNoCase(entry.substr(0, eq), scheme)) {
            return Trimmed(entry.substr(eq + 1));
        }
    }
    return bare;
}

const char* UploadScheme(const std::string& url)
{
    size_t end = url.find("://");
    std::u16string scheme = UTFromUtf8(url.substr(0, end == std::string::npos ? 0 : end));
    return EqualsNoCase(scheme, "https") ? "https" : "http";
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
                std::u16string proxy = ProxyForScheme(info.proxy, scheme);
                if (proxy.find(u':') != std::u16string::npos) found = proxy;
            }
            session.Close();
        }
    }

    if (found.empty()) {
        std::u16string proxy = ProxyForScheme(manual, scheme);
        if (proxy.find(u':') != std::u16string::npos) found = proxy;
    }

    if (found.empty()) {
        tsplatform::DefaultProxyConfig machine;
        if (tsplatform::GetDefaultProxyConfig(machine)) found = ProxyForScheme(machine.proxy, scheme);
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
    dialog->SetProxyName(UTFromUtf8(proxyText));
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
