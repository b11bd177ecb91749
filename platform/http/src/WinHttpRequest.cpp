#include "tsplatform/WinHttpRequest.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "tsplatform/Dns.h"
#include "tsplatform/InternetSettings.h"

namespace tsplatform {

namespace {

using Clock = std::chrono::steady_clock;

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

std::u16string Wide(const std::string& text)
{
    std::u16string out;
    for (unsigned char c : text) out.push_back(c);
    return out;
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The host part of "host:port" or "[v6]:port".
std::string ProxyHost(const std::string& proxy)
{
    if (!proxy.empty() && proxy[0] == '[') {
        size_t close = proxy.find(']');
        return close == std::string::npos ? proxy : proxy.substr(1, close - 1);
    }
    size_t colon = proxy.rfind(':');
    return colon == std::string::npos ? proxy : proxy.substr(0, colon);
}

uint32_t ErrorForCurl(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return kWinHttpOk;
    case CURLE_UNSUPPORTED_PROTOCOL: return kWinHttpUnrecognizedScheme;
    case CURLE_URL_MALFORMAT: return kWinHttpInvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return kWinHttpNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kWinHttpCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK: return kWinHttpTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED: return kWinHttpSecureFailure;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return kWinHttpConnectionError;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING: return kWinHttpInvalidServerResponse;
    case CURLE_TOO_MANY_REDIRECTS: return kWinHttpRedirectFailed;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_WRITE_ERROR: return kWinHttpNotEnoughMemory;
    default: return kWinHttpInternalError;
    }
}

long CurlAuthFor(uint32_t scheme)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    switch (scheme) {
    case kWinHttpAuthBasic: return static_cast<long>(CURLAUTH_BASIC);
    case kWinHttpAuthDigest: return static_cast<long>(CURLAUTH_DIGEST);
    case kWinHttpAuthNtlm: return (info->features & CURL_VERSION_NTLM) ? static_cast<long>(CURLAUTH_NTLM) : 0;
    case kWinHttpAuthNegotiate:
        return (info->features & CURL_VERSION_SPNEGO) ? static_cast<long>(CURLAUTH_NEGOTIATE) : 0;
    default: return 0;  // Passport has no libcurl counterpart
    }
}

uint32_t SchemeForToken(const std::string& token)
{
    const std::string t = Lower(token);
    if (t == "basic") return kWinHttpAuthBasic;
    if (t == "ntlm") return kWinHttpAuthNtlm;
    if (t == "digest") return kWinHttpAuthDigest;
    if (t == "negotiate") return kWinHttpAuthNegotiate;
    if (t.compare(0, 8, "passport") == 0) return kWinHttpAuthPassport;
    return 0;
}

// WinHTTP escapes what may not stand in a request target; '%' is taken
// as the start of an escape already made.
std::string EscapedPath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool unsafe = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' ||
                            c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
        if (unsafe) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

// What one libcurl transfer collects; reached from its callbacks.
struct WinHttpTransfer {
    WinHttpRequest* request = nullptr;
    int idleLimitMs = 0;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool idleTimedOut = false;
    bool cutAtLimit = false;  // the body reached the caller's limit

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* transfer = static_cast<WinHttpTransfer*>(self);
        const size_t n = size * count;
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // Each answer (a redirect, the proxy's CONNECT reply) starts afresh.
        if (line.compare(0, 5, "HTTP/") == 0) transfer->request->mHeaders.clear();
        if (!line.empty()) transfer->request->mHeaders.push_back(line);
        transfer->lastActivity = Clock::now();
        return n;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* transfer = static_cast<WinHttpTransfer*>(self);
        const size_t n = size * count;
        std::string& body = transfer->request->mBody;
        const size_t limit = transfer->request->mBodyLimit;
        if (limit != 0 && body.size() + n > limit) {
            body.append(data, limit - body.size());
            transfer->cutAtLimit = true;
            return 0;
        }
        if (body.size() + n > WinHttpRequest::kMaxBody) return 0;
        body.append(data, n);
        transfer->lastActivity = Clock::now();
        return n;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
    {
        auto* transfer = static_cast<WinHttpTransfer*>(self);
        const Clock::time_point now = Clock::now();
        if (down != transfer->lastDown || up != transfer->lastUp) {
            transfer->lastDown = down;
            transfer->lastUp = up;
            transfer->lastActivity = now;
            return 0;
        }
        if (transfer->idleLimitMs > 0 &&
            now - transfer->lastActivity > std::chrono::milliseconds(transfer->idleLimitMs)) {
            transfer->idleTimedOut = true;
            return 1;
        }
        return 0;
    }
};

bool WinHttpRequest::Fail(uint32_t error)
{
    mLastError = error;
    return false;
}

bool WinHttpRequest::Open(const WinHttpConnection& connection, const std::string& verb, const std::string& path,
                          uint32_t flags)
{
    if (connection.session == nullptr || !connection.session->IsOpen()) return Fail(kWinHttpIncorrectHandleState);
    if ((flags & ~kWinHttpFlagSecure) != 0) return Fail(kWinHttpInvalidParameter);
    mConnection = connection;
    mVerb = verb.empty() ? "GET" : verb;
    mPath = path.empty() ? "/" : EscapedPath(path);
    if (mPath[0] != '/') mPath.insert(mPath.begin(), '/');
    mFlags = flags;
    mProxyScheme = 0;
    mProxyUser.clear();
    mProxyPassword.clear();
    mState = State::Opened;
    mLastError = kWinHttpOk;
    return true;
}

void WinHttpRequest::Close()
{
    mState = State::Closed;
    std::fill(mProxyPassword.begin(), mProxyPassword.end(), '\0');
    mProxyPassword.clear();
    mProxyUser.clear();
    mBody.clear();
    mHeaders.clear();
}

std::string WinHttpRequest::Url() const
{
    std::string host = mConnection.host;
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    return std::string((mFlags & kWinHttpFlagSecure) ? "https://" : "http://") + host + ":" +
           std::to_string(mConnection.port) + mPath;
}

bool WinHttpRequest::ChooseProxy(const std::string& scheme, std::string& proxy, uint32_t& error) const
{
    const WinHttpSession& session = *mConnection.session;
    std::string list, bypass;
    if (session.AccessType() == kWinHttpAccessNamedProxy) {
        list = session.Proxy();
        bypass = session.Bypass();
    } else if (session.AccessType() == kWinHttpAccessDefaultProxy) {
        DefaultProxyConfig machine;
        if (GetDefaultProxyConfig(machine) && machine.accessType == kProxyAccessNamedProxy) {
            list = Narrow(machine.proxy);
            bypass = Narrow(machine.proxyBypass);
        }
    }
    proxy.clear();
    if (list.empty() || WinHttpBypassMatches(bypass, mConnection.host)) return true;
    proxy = Narrow(ProxyEntryForScheme(Wide(list), scheme.c_str()));
    if (!proxy.empty() && IsReservedInvalidName(ProxyHost(proxy))) {
        error = kWinHttpNameNotResolved;
        return false;
    }
    return true;
}

bool WinHttpRequest::Send()
{
    if (mState == State::Closed) return Fail(kWinHttpIncorrectHandleState);
    mBody.clear();
    mHeaders.clear();
    mRead = 0;
    mStatus = 0;
    mReceiveError = kWinHttpOk;
    mState = State::Opened;
    if (IsReservedInvalidName(mConnection.host)) return Fail(kWinHttpNameNotResolved);

    const WinHttpSession& session = *mConnection.session;
    const bool secure = (mFlags & kWinHttpFlagSecure) != 0;
    std::string proxy;
    uint32_t error = kWinHttpOk;
    if (!ChooseProxy(secure ? "https" : "http", proxy, error)) return Fail(error);

    GlobalInit();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return Fail(kWinHttpNotEnoughMemory);
    CURL* c = curl.get();
    const std::string url = Url();
    const std::string proxyUrl = proxy.empty() ? std::string() : "http://" + proxy;
    WinHttpTransfer transfer;
    transfer.request = this;
    transfer.idleLimitMs = std::max(session.SendTimeoutMs(), session.ReceiveTimeoutMs());
    if (session.SendTimeoutMs() == 0 || session.ReceiveTimeoutMs() == 0) transfer.idleLimitMs = 0;

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy text also keeps libcurl from the proxy variables.
    curl_easy_setopt(c, CURLOPT_PROXY, proxyUrl.c_str());
    if (!session.Agent().empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, session.Agent().c_str());
    if (mVerb == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (mVerb == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, mVerb.c_str());
    }
    // WinHTTP follows redirects, but never from https to http.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(session.ConnectTimeoutMs()));
    if (mTimeLimitMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(mTimeLimitMs));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &WinHttpTransfer::OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WinHttpTransfer::OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &WinHttpTransfer::OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (!session.CaBundle().empty()) curl_easy_setopt(c, CURLOPT_CAINFO, session.CaBundle().c_str());
    const uint32_t protocols = session.SecureProtocols();
    long minimum = CURL_SSLVERSION_TLSv1_3;
    if (protocols & kWinHttpProtocolTls1_2) minimum = CURL_SSLVERSION_TLSv1_2;
    if (protocols & kWinHttpProtocolTls1_1) minimum = CURL_SSLVERSION_TLSv1_1;
    if (protocols & kWinHttpProtocolTls1) minimum = CURL_SSLVERSION_TLSv1_0;
    long maximum = CURL_SSLVERSION_MAX_TLSv1_0;
    if (protocols & kWinHttpProtocolTls1_1) maximum = CURL_SSLVERSION_MAX_TLSv1_1;
    if (protocols & kWinHttpProtocolTls1_2) maximum = CURL_SSLVERSION_MAX_TLSv1_2;
    if (protocols & kWinHttpProtocolTls1_3) maximum = CURL_SSLVERSION_MAX_TLSv1_3;
    curl_easy_setopt(c, CURLOPT_SSLVERSION, minimum | maximum);

    if (!proxy.empty() && mProxyScheme != 0) {
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, CurlAuthFor(mProxyScheme));
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, mProxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, mProxyPassword.c_str());
    }

    const CURLcode rc = curl_easy_perform(c);
    long status = 0, connectStatus = 0, requestSize = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestSize);

    if (rc == CURLE_WRITE_ERROR && transfer.cutAtLimit && status != 0) {
        // Ended on purpose at the caller's limit: the answer stands.
        mStatus = static_cast<uint32_t>(status);
        mState = State::Sent;
        return true;
    }
    if (rc != CURLE_OK && connectStatus >= 300) {
        // The proxy refused the tunnel: its answer is the response.
        mStatus = static_cast<uint32_t>(connectStatus);
        mBody.clear();
        mState = State::Sent;
        return true;
    }
    if (rc != CURLE_OK) {
        const uint32_t mapped = transfer.idleTimedOut ? kWinHttpTimeout : ErrorForCurl(rc);
        if (requestSize > 0 && status == 0 && mapped != kWinHttpSecureFailure) {
            // The request went out; the answer is what failed.
            mReceiveError = mapped;
            mState = State::Sent;
            return true;
        }
        mBody.clear();
        mHeaders.clear();
        return Fail(mapped);
    }
    mStatus = static_cast<uint32_t>(status);
    mState = State::Sent;
    return true;
}

bool WinHttpRequest::ReceiveResponse()
{
    if (mState != State::Sent) return Fail(kWinHttpIncorrectHandleState);
    if (mReceiveError != kWinHttpOk) {
        mBody.clear();
        mHeaders.clear();
        mState = State::Opened;
        return Fail(mReceiveError);
    }
    mState = State::Received;
    return true;
}

bool WinHttpRequest::QueryStatusCode(uint32_t& status) const
{
    if (mState != State::Received) {
        const_cast<WinHttpRequest*>(this)->mLastError = kWinHttpIncorrectHandleState;
        return false;
    }
    status = mStatus;
    return true;
}

bool WinHttpRequest::QueryAuthSchemes(uint32_t& supported, uint32_t& first, uint32_t& target)
{
    if (mState != State::Received) return Fail(kWinHttpIncorrectHandleState);
    const char* header = nullptr;
    if (mStatus == 407) {
        header = "proxy-authenticate:";
        target = kWinHttpAuthTargetProxy;
    } else if (mStatus == 401) {
        header = "www-authenticate:";
        target = kWinHttpAuthTargetServer;
    } else {
        return Fail(kWinHttpHeaderNotFound);
    }
    supported = 0;
    first = 0;
    const size_t length = std::strlen(header);
    for (const std::string& line : mHeaders) {
        if (Lower(line.substr(0, length)) != header) continue;
        size_t start = line.find_first_not_of(" \t", length);
        if (start == std::string::npos) continue;
        size_t end = line.find_first_of(" \t,", start);
        const uint32_t scheme = SchemeForToken(line.substr(start, end == std::string::npos ? end : end - start));
        // A scheme that cannot be answered here is not reported, so a caller
        // never picks it over one that can.
        if (scheme == 0 || CurlAuthFor(scheme) == 0) continue;
        if (first == 0) first = scheme;
        supported |= scheme;
    }
    if (supported == 0) return Fail(kWinHttpHeaderNotFound);
    return true;
}

bool WinHttpRequest::SetCredentials(uint32_t target, uint32_t scheme, const std::string& userName,
                                    const std::string& password)
{
    if (mState == State::Closed) return Fail(kWinHttpIncorrectHandleState);
    if (target != kWinHttpAuthTargetProxy || CurlAuthFor(scheme) == 0) return Fail(kWinHttpInvalidParameter);
    mProxyScheme = scheme;
    mProxyUser = userName;
    std::fill(mProxyPassword.begin(), mProxyPassword.end(), '\0');
    mProxyPassword = password;
    return true;
}

bool WinHttpRequest::QueryDataAvailable(uint32_t& size)
{
    if (mState != State::Received) return Fail(kWinHttpIncorrectHandleState);
    const size_t left = mBody.size() - mRead;
    size = static_cast<uint32_t>(left < kPieceSize ? left : kPieceSize);
    return true;
}

bool WinHttpRequest::ReadData(void* buffer, uint32_t size, uint32_t& read)
{
    if (mState != State::Received) return Fail(kWinHttpIncorrectHandleState);
    if (buffer == nullptr && size > 0) return Fail(kWinHttpInvalidParameter);
    const size_t left = mBody.size() - mRead;
    const size_t n = left < size ? left : size;
    if (n > 0) std::memcpy(buffer, mBody.data() + mRead, n);
    mRead += n;
    read = static_cast<uint32_t>(n);
    return true;
}

}  // namespace tsplatform
