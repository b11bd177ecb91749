// A WinHTTP request (WinHttpOpenRequest and the calls on its handle) over
// libcurl. Blocking: Send connects, sends and waits for the whole answer,
// which ReceiveResponse then makes available; the body is read from memory
// in the pieces QueryDataAvailable names. Certificates are always verified.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tsplatform/WinHttpSession.h"

namespace tsplatform {

class WinHttpRequest {
public:
    WinHttpRequest() = default;
    ~WinHttpRequest() = default;
    WinHttpRequest(const WinHttpRequest&) = delete;
    WinHttpRequest& operator=(const WinHttpRequest&) = delete;

    // WinHttpOpenRequest: 'path' is path and query (UTF-8; blanks, control
    // and other characters unsafe in a request are escaped); flags 0 or
    // kWinHttpFlagSecure. The connection's session must outlive the request.
    bool Open(const WinHttpConnection& connection, const std::string& verb, const std::string& path,
              uint32_t flags);
    void Close();

    // Bounds the whole of each following Send (connecting, sending and
    // receiving the answer) in milliseconds, beside the session's time-outs,
    // which bound each wait alone; 0: no bound of its own. A Send that runs
    // out of it fails, or its answer does, with kWinHttpTimeout.
    void SetTimeLimit(int milliseconds) { mTimeLimitMs = milliseconds < 0 ? 0 : milliseconds; }
    // Keeps at most 'bytes' of each following answer's body and ends its
    // transfer there, so a reply the caller will not read is not fetched
    // whole; the answer then stands with the first 'bytes' of its body (a
    // caller that refuses longer replies asks for one byte more than it
    // takes). 0: up to kMaxBody, beyond which the Send fails.
    void SetBodyLimit(size_t bytes) { mBodyLimit = bytes > kMaxBody ? kMaxBody : bytes; }

    // WinHttpSendRequest without extra headers or body. Fails when the
    // server or proxy cannot be reached; names under .invalid fail at once
    // without any look-up.
    bool Send();
    // WinHttpReceiveResponse: fails when the answer could not be read.
    bool ReceiveResponse();
    // WINHTTP_QUERY_STATUS_CODE as a number.
    bool QueryStatusCode(uint32_t& status) const;
    // WinHttpQueryAuthSchemes after a 401 or 407: the schemes the peer
    // offers (kWinHttpAuth... bits) that libcurl can answer here, the first
    // of them, and the target.
    bool QueryAuthSchemes(uint32_t& supported, uint32_t& first, uint32_t& target);
    // WinHttpSetCredentials for the proxy; used by the next Send. Schemes
    // that libcurl cannot speak here fail with kWinHttpInvalidParameter.
    bool SetCredentials(uint32_t target, uint32_t scheme, const std::string& userName,
                        const std::string& password);
    // WinHttpQueryDataAvailable: the size of the next piece, 0 at the end.
    bool QueryDataAvailable(uint32_t& size);
    // WinHttpReadData.
    bool ReadData(void* buffer, uint32_t size, uint32_t& read);

    uint32_t LastError() const { return mLastError; }

    // Bytes of an answer that Send keeps at most; a longer one fails.
    static constexpr size_t kMaxBody = 64u * 1024 * 1024;
    // Size of the pieces QueryDataAvailable hands out.
    static constexpr uint32_t kPieceSize = 8192;

private:
    bool Fail(uint32_t error);
    std::string Url() const;
    bool ChooseProxy(const std::string& scheme, std::string& proxy, uint32_t& error) const;

    enum class State { Closed, Opened, Sent, Received };
    State mState = State::Closed;
    WinHttpConnection mConnection;
    std::string mVerb;
    std::string mPath;
    uint32_t mFlags = 0;
    uint32_t mLastError = kWinHttpOk;
    int mTimeLimitMs = 0;
    size_t mBodyLimit = 0;

    uint32_t mProxyScheme = 0;
    std::string mProxyUser;
    std::string mProxyPassword;

    bool mSendFailedAfterRequest = false;
    uint32_t mReceiveError = kWinHttpOk;
    uint32_t mStatus = 0;
    std::vector<std::string> mHeaders;
    std::string mBody;
    size_t mRead = 0;

    friend struct WinHttpTransfer;
};

}  // namespace tsplatform
