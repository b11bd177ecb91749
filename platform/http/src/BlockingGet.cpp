#include "tsplatform/BlockingGet.h"

#include "tsplatform/UrlHost.h"

#include <curl/curl.h>

#include <memory>

namespace tsplatform {

namespace {

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

bool BlockingGet(const std::string& url, const BlockingGetOptions& options, long& errorNumber)
{
    std::string host;
    if (UrlHostIsReservedInvalid(url, host)) {
        errorNumber = CURLE_COULDNT_RESOLVE_HOST;
        return false;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        errorNumber = CURLE_FAILED_INIT;
        return false;
    }
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.agent.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.timeoutMs > 0 ? options.timeoutMs : 10000L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caBundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.caBundle.c_str());
    // The proxy is the caller's; the environment's proxy variables are not.
    curl_easy_setopt(h, CURLOPT_PROXY, options.proxy.c_str());
    // Pragma: no-cache, as INTERNET_FLAG_PRAGMA_NOCACHE asks.
    struct curl_slist* headers = curl_slist_append(nullptr, "Pragma: no-cache");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    const CURLcode result = curl_easy_perform(h);
    curl_slist_free_all(headers);
    errorNumber = result;
    return result == CURLE_OK;
}

}  // namespace tsplatform
