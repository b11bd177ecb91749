#include "tsplatform/WinHttpSession.h"

#include <vector>

namespace tsplatform {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// '*' stands for any run of characters.
bool GlobMatches(const std::string& pattern, const std::string& text)
{
    size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool WinHttpSession::Open(const std::string& agent, uint32_t accessType, const std::string& proxy,
                          const std::string& bypass)
{
    if (accessType != kWinHttpAccessDefaultProxy && accessType != kWinHttpAccessNoProxy &&
        accessType != kWinHttpAccessNamedProxy) {
        mLastError = kWinHttpInvalidParameter;
        return false;
    }
    if (accessType == kWinHttpAccessNamedProxy && proxy.empty()) {
        mLastError = kWinHttpInvalidParameter;
        return false;
    }
    mAgent = agent;
    mAccessType = accessType;
    mProxy = accessType == kWinHttpAccessNamedProxy ? proxy : std::string();
    mBypass = accessType == kWinHttpAccessNamedProxy ? bypass : std::string();
    mOpen = true;
    mLastError = kWinHttpOk;
    return true;
}

bool WinHttpSession::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs)
{
    if (!mOpen || resolveMs < 0 || connectMs < 0 || sendMs < 0 || receiveMs < 0) {
        mLastError = mOpen ? kWinHttpInvalidParameter : kWinHttpIncorrectHandleState;
        return false;
    }
    // libcurl bounds resolving and connecting together.
    mConnectTimeoutMs = resolveMs == 0 || connectMs == 0 ? 0 : resolveMs + connectMs;
    mSendMs = sendMs;
    mReceiveMs = receiveMs;
    return true;
}

bool WinHttpSession::SetSecureProtocols(uint32_t protocols)
{
    const uint32_t tls = kWinHttpProtocolTls1 | kWinHttpProtocolTls1_1 | kWinHttpProtocolTls1_2 |
                         kWinHttpProtocolTls1_3;
    if (!mOpen || (protocols & tls) == 0) {
        mLastError = mOpen ? kWinHttpInvalidParameter : kWinHttpIncorrectHandleState;
        return false;
    }
    mProtocols = protocols & tls;
    return true;
}

bool WinHttpConnect(const WinHttpSession& session, const std::string& host, int port, WinHttpConnection& out,
                    uint32_t& error)
{
    if (!session.IsOpen()) {
        error = kWinHttpIncorrectHandleState;
        return false;
    }
    if (host.empty() || port < 1 || port > 65535) {
        error = host.empty() ? kWinHttpInvalidUrl : kWinHttpInvalidParameter;
        return false;
    }
    out.session = &session;
    out.host = host;
    out.port = port;
    error = kWinHttpOk;
    return true;
}

bool WinHttpBypassMatches(const std::string& bypass, const std::string& host)
{
    const std::string name = Lower(host);
    size_t start = 0;
    while (start <= bypass.size()) {
        size_t end = bypass.find_first_of("; ", start);
        if (end == std::string::npos) end = bypass.size();
        const std::string entry = Lower(bypass.substr(start, end - start));
        start = end + 1;
        if (entry.empty()) continue;
        if (entry == "<local>") {
            if (name.find('.') == std::string::npos && name.find(':') == std::string::npos) return true;
            continue;
        }
        if (GlobMatches(entry, name)) return true;
    }
    return false;
}

}  // namespace tsplatform
