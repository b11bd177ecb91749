// Automatic proxy configuration in WinHTTP's terms (WinHttpOpen,
// WinHttpGetProxyForUrl): a configuration script fetched over http, https
// or file, or found by WPAD through DNS, is run for one URL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tsplatform/InternetSettings.h"
#include "tsplatform/PacEvaluator.h"

namespace tsplatform {

// Error numbers as WinHTTP reports them.
enum AutoProxyError : uint32_t {
    kAutoProxyOk = 0,
    kAutoProxyInvalidParameter = 87,        // ERROR_INVALID_PARAMETER
    kAutoProxyInvalidUrl = 12005,           // ERROR_WINHTTP_INVALID_URL
    kAutoProxyUnrecognizedScheme = 12006,   // ERROR_WINHTTP_UNRECOGNIZED_SCHEME
    kAutoProxyBadScript = 12166,            // ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT
    kAutoProxyUnableToDownloadScript = 12167,  // ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT
    kAutoProxyDetectionFailed = 12180,      // ERROR_WINHTTP_AUTODETECTION_FAILED
};

// Detection methods of WINHTTP_AUTOPROXY_OPTIONS. There is no DHCP here:
// the DHCP flag is accepted and DNS alone is tried.
enum AutoDetectFlags : uint32_t {
    kAutoDetectDhcp = 0x1,
    kAutoDetectDnsA = 0x2,
};

struct AutoProxyOptions {
    bool autoDetect = false;       // WINHTTP_AUTOPROXY_AUTO_DETECT
    uint32_t autoDetectFlags = 0;  // kAutoDetect...
    std::u16string configUrl;      // WINHTTP_AUTOPROXY_CONFIG_URL when not empty
    bool autoLogonIfChallenged = false;
    std::string caBundle;          // trust for https scripts; empty: the system's
    PacOptions pac;
};

struct ProxyForUrl {
    uint32_t accessType = kProxyAccessNoProxy;
    std::u16string proxy;          // "a:1;b:2"; empty for a direct connection
    std::u16string proxyBypass;
};

// Fetches a configuration script: http and https (certificates verified,
// redirects only to http or https) or file, never through a proxy, at most
// 1 MiB. False with a reason in 'error' otherwise.
bool FetchProxyScript(const std::string& url, const std::string& caBundle, bool autoLogon,
                      std::string& script, std::string& error);

// Where WPAD by DNS looks for the script: "http://wpad/wpad.dat", then
// "http://wpad.<domain>/wpad.dat" when the host has a DNS domain.
std::vector<std::string> WpadCandidateUrls(const std::string& dnsDomain);
// Replaces the WPAD candidates (tests serve the script on 127.0.0.1); null
// restores the DNS ones.
void SetWpadCandidatesForTesting(const std::vector<std::string>* urls);

// A WinHTTP session for automatic proxy look-ups.
class AutoProxySession {
public:
    AutoProxySession();
    ~AutoProxySession();
    AutoProxySession(const AutoProxySession&) = delete;
    AutoProxySession& operator=(const AutoProxySession&) = delete;

    // WinHttpOpen; false when the transfer library cannot be set up.
    bool Open();
    void Close();
    bool IsOpen() const { return mOpen; }

    // WinHttpGetProxyForUrl for an http or https URL. On failure the error
    // number is in LastError() and a description in LastErrorText().
    bool GetProxyForUrl(const std::u16string& url, const AutoProxyOptions& options, ProxyForUrl& out);
    uint32_t LastError() const { return mLastError; }
    const std::string& LastErrorText() const { return mLastErrorText; }

private:
    bool Fail(uint32_t error, const std::string& text);

    bool mOpen = false;
    uint32_t mLastError = 0;
    std::string mLastErrorText;
};

}  // namespace tsplatform
