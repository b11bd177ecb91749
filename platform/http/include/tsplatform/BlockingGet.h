// A blocking GET of one address, as WinINet's InternetOpenUrl does it: the
// request is sent and the reply's head read, whatever its status; the body
// is not kept. Certificates are always verified.
#pragma once

#include <string>

namespace tsplatform {

struct BlockingGetOptions {
    std::string agent;        // User-Agent
    std::string proxy;        // "host:port"; empty for a direct connection
    std::string caBundle;     // PEM file of trusted CAs; empty for the system's
    long timeoutMs = 10000;   // the whole exchange; it runs on the caller's thread
};

// True when a reply arrived. Otherwise false with libcurl's error number in
// 'errorNumber' (CURLE_COULDNT_RESOLVE_HOST at once for a host under
// ".invalid", which is never looked up).
bool BlockingGet(const std::string& url, const BlockingGetOptions& options, long& errorNumber);

}  // namespace tsplatform
