// Evaluates automatic proxy configuration (PAC) scripts: the script's
// FindProxyForURL(url, host) runs in Duktape with the standard PAC helper
// functions. Each evaluation runs in a child process, so a script that
// loops, exhausts memory or crashes the interpreter only fails that call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsplatform {

struct PacOptions {
    int timeoutMs = 5000;                  // whole evaluation, DNS look-ups included
    size_t memoryLimit = 64u * 1024 * 1024;  // bytes the interpreter may hold
    int64_t nowUtc = -1;                   // clock seen by the time helpers; -1: the real one
};

enum class PacStatus {
    Ok,           // 'text' holds FindProxyForURL's answer
    ScriptError,  // the script did not compile, threw, or has no FindProxyForURL
    Timeout,      // did not return in time
    BadResult,    // returned something that is not a text
    Failed,       // the evaluation itself could not run
};

struct PacResult {
    PacStatus status = PacStatus::Failed;
    std::string text;   // the answer (Ok) or a description of the fault
};

PacResult EvaluatePac(const std::string& script, const std::string& url, const std::string& host,
                      const PacOptions& options = PacOptions());

// Turns an answer such as "PROXY a:1; PROXY b:2; DIRECT" into the proxy
// list WinHTTP reports ("a:1;b:2"). The proxies up to the first DIRECT
// count; an answer that starts with DIRECT is a direct connection ('list'
// empty). SOCKS entries are skipped, as WinHTTP cannot use them. False when
// the answer is not a valid PAC answer or names nothing usable.
bool PacAnswerToProxyList(const std::string& answer, std::string& list);

}  // namespace tsplatform
