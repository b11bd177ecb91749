#include "tsplatform/AutoProxy.h"

#include "tsplatform/CodePage.h"
#include "tsplatform/System.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tsplatform {

namespace {

constexpr size_t kMaxScript = 1024 * 1024;
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kFetchTimeoutSeconds = 20;

struct FetchSink {
    std::string data;
    bool tooLarge = false;
};

size_t CollectScript(char* ptr, size_t size, size_t count, void* userdata)
{
    auto* sink = static_cast<FetchSink*>(userdata);
    size_t n = size * count;
    if (sink->data.size() + n > kMaxScript) {
        sink->tooLarge = true;
        return 0;
    }
    sink->data.append(ptr, n);
    return n;
}

std::mutex gWpadLock;
std::unique_ptr<std::vector<std::string>> gWpadOverride;

std::vector<std::string> CurrentWpadCandidates()
{
    {
        std::lock_guard<std::mutex> guard(gWpadLock);
        if (gWpadOverride) return *gWpadOverride;
    }
    std::string domain;
    if (!PhysicalDnsDomain(domain)) domain.clear();
    return WpadCandidateUrls(domain);
}

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

}  // namespace

bool FetchProxyScript(const std::string& url, const std::string& caBundle, bool autoLogon,
                      std::string& script, std::string& error)
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        error = "cannot start a transfer";
        return false;
    }
    FetchSink sink;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Scripts are fetched directly, whatever the environment says.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kFetchTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxScript));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectScript);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
    if (autoLogon) {
        // The user's own logon ticket, offered only when the server asks.
        if (curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NEGOTIATE)) == CURLE_OK)
            curl_easy_setopt(curl, CURLOPT_USERPWD, ":");
    }

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* scheme = nullptr;
    curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme);
    bool isFile = scheme != nullptr && curl_strequal(scheme, "FILE");
    bool ok = false;
    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        error = "the script is larger than 1 MiB";
    } else if (rc != CURLE_OK) {
        error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(rc);
    } else if (!isFile && status != 200) {
        error = "HTTP status " + std::to_string(status);
    } else {
        script.swap(sink.data);
        ok = true;
    }
    curl_easy_cleanup(curl);
    return ok;
}

std::vector<std::string> WpadCandidateUrls(const std::string& dnsDomain)
{
    std::vector<std::string> urls{"http://wpad/wpad.dat"};
    std::string domain = dnsDomain;
    while (!domain.empty() && domain.back() == '.') domain.pop_back();
    if (!domain.empty()) urls.push_back("http://wpad." + domain + "/wpad.dat");
    return urls;
}

void SetWpadCandidatesForTesting(const std::vector<std::string>* urls)
{
    std::lock_guard<std::mutex> guard(gWpadLock);
    if (urls == nullptr)
        gWpadOverride.reset();
    else
        gWpadOverride.reset(new std::vector<std::string>(*urls));
}

AutoProxySession::AutoProxySession() = default;

AutoProxySession::~AutoProxySession() { Close(); }

bool AutoProxySession::Open()
{
    if (mOpen) return true;
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return Fail(kAutoProxyInvalidParameter, "cannot set up libcurl");
    mOpen = true;
    return true;
}

void AutoProxySession::Close()
{
    if (!mOpen) return;
    curl_global_cleanup();
    mOpen = false;
}

bool AutoProxySession::Fail(uint32_t error, const std::string& text)
{
    mLastError = error;
    mLastErrorText = text;
    return false;
}

bool AutoProxySession::GetProxyForUrl(const std::u16string& url, const AutoProxyOptions& options,
                                      ProxyForUrl& out)
{
    mLastError = kAutoProxyOk;
    mLastErrorText.clear();
    if (!mOpen) return Fail(kAutoProxyInvalidParameter, "the session is not open");

    std::string target;
    Utf16ToUtf8(url, target);
    std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK)
        return Fail(kAutoProxyInvalidUrl, "invalid URL");
    char* schemePart = nullptr;
    char* hostPart = nullptr;
    std::string scheme, host;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &schemePart, 0) == CURLUE_OK) {
        scheme = schemePart;
        curl_free(schemePart);
    }
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &hostPart, 0) == CURLUE_OK) {
        host = hostPart;
        curl_free(hostPart);
    }
    if (!curl_strequal(scheme.c_str(), "http") && !curl_strequal(scheme.c_str(), "https"))
        return Fail(kAutoProxyUnrecognizedScheme, "only http and https URLs have a proxy");
    if (host.empty()) return Fail(kAutoProxyInvalidUrl, "the URL names no host");

    std::string script;
    std::string error;
    if (!options.configUrl.empty()) {
        std::string scriptUrl;
        Utf16ToUtf8(options.configUrl, scriptUrl);
        if (!FetchProxyScript(scriptUrl, options.caBundle, options.autoLogonIfChallenged, script, error))
            return Fail(kAutoProxyUnableToDownloadScript, error);
    } else if (options.autoDetect && (options.autoDetectFlags & kAutoDetectDnsA) != 0) {
        bool found = false;
        for (const std::string& candidate : CurrentWpadCandidates()) {
            if (FetchProxyScript(candidate, options.caBundle, options.autoLogonIfChallenged, script, error)) {
                found = true;
                break;
            }
        }
        if (!found) return Fail(kAutoProxyDetectionFailed, "no configuration script was found");
    } else if (options.autoDetect) {
        return Fail(kAutoProxyDetectionFailed, "no detection method is available");
    } else {
        return Fail(kAutoProxyInvalidParameter, "neither detection nor a script URL was asked for");
    }

    PacResult answer = EvaluatePac(script, target, host, options.pac);
    if (answer.status != PacStatus::Ok) return Fail(kAutoProxyBadScript, answer.text);
    std::string list;
    if (!PacAnswerToProxyList(answer.text, list))
        return Fail(kAutoProxyBadScript, "the script's answer is not a proxy list");

    ProxyForUrl result;
    if (!list.empty()) {
        result.accessType = kProxyAccessNamedProxy;
        Utf8ToUtf16(list, result.proxy);
    }
    out = result;
    return true;
}

}  // namespace tsplatform
