// A WinHTTP session (WinHttpOpen) over libcurl: the agent text, how the
// proxy is chosen, the four time-outs, the secure protocols, and the CA
// certificates that verify every TLS peer.
#pragma once

#include <cstdint>
#include <string>

#include "tsplatform/WinHttpTypes.h"

namespace tsplatform {

class WinHttpSession {
public:
    WinHttpSession() = default;
    WinHttpSession(const WinHttpSession&) = delete;
    WinHttpSession& operator=(const WinHttpSession&) = delete;

    // WinHttpOpen. 'proxy' (Windows syntax, such as "h:p" or
    // "http=h:p;https=h:p") and 'bypass' (entries separated by ';' or
    // blanks, "*" wildcards, "<local>" for names without a dot) count for
    // the named-proxy access type only. The default-proxy type takes the
    // machine's WinHTTP default. False, with LastError(), on bad arguments.
    bool Open(const std::string& agent, uint32_t accessType, const std::string& proxy = std::string(),
              const std::string& bypass = std::string());
    void Close() { mOpen = false; }
    bool IsOpen() const { return mOpen; }

    // WinHttpSetTimeouts, in milliseconds; 0 means no limit. Resolve and
    // connect together bound the connection; send and receive bound each
    // wait for the peer.
    bool SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
    // WINHTTP_OPTION_SECURE_PROTOCOLS. SSL 2 and 3 are never offered; false
    // when no TLS version is left.
    bool SetSecureProtocols(uint32_t protocols);
    // CA certificates for TLS peers; empty: the system's bundle.
    void SetCaBundle(const std::string& path) { mCaBundle = path; }

    uint32_t LastError() const { return mLastError; }

    // What a request of this session uses.
    const std::string& Agent() const { return mAgent; }
    uint32_t AccessType() const { return mAccessType; }
    const std::string& Proxy() const { return mProxy; }
    const std::string& Bypass() const { return mBypass; }
    int ConnectTimeoutMs() const { return mConnectTimeoutMs; }
    int SendTimeoutMs() const { return mSendMs; }
    int ReceiveTimeoutMs() const { return mReceiveMs; }
    uint32_t SecureProtocols() const { return mProtocols; }
    const std::string& CaBundle() const { return mCaBundle; }

private:
    bool mOpen = false;
    uint32_t mLastError = kWinHttpOk;
    std::string mAgent;
    uint32_t mAccessType = kWinHttpAccessNoProxy;
    std::string mProxy;
    std::string mBypass;
    int mConnectTimeoutMs = 60000;
    int mSendMs = 30000;
    int mReceiveMs = 30000;
    uint32_t mProtocols = kWinHttpProtocolTls1_2 | kWinHttpProtocolTls1_3;
    std::string mCaBundle;
};

// WinHttpConnect: the server a request goes to. No traffic yet.
struct WinHttpConnection {
    const WinHttpSession* session = nullptr;
    std::string host;
    int port = 0;
};

// False with kWinHttpInvalidParameter or kWinHttpInvalidUrl in 'error'
// for a closed session, an empty host or a port outside 1 to 65535.
bool WinHttpConnect(const WinHttpSession& session, const std::string& host, int port,
                    WinHttpConnection& out, uint32_t& error);

// Whether a host is on a WinHTTP bypass list.
bool WinHttpBypassMatches(const std::string& bypass, const std::string& host);

}  // namespace tsplatform
