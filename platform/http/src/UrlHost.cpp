#include "tsplatform/UrlHost.h"

#include "tsplatform/Dns.h"

#include <curl/curl.h>

#include <memory>

namespace tsplatform {

bool UrlHostIsReservedInvalid(const std::string& url, std::string& host)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    char* text = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &text, 0) != CURLUE_OK || text == nullptr)
        return false;
    host = text;
    curl_free(text);
    return IsReservedInvalidName(host);
}

}  // namespace tsplatform
