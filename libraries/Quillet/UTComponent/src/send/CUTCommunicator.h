#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "CUTChunkBuffer.h"

// Proxy credentials, "user:password" in the OEM code page, entered at the
// proxy prompt and reused by every later upload of the process. Kept in
// memory only: never written to disk or to the log.
extern std::string gProxyUserPwd;

// Narrow text stream with the classic locale.
class CUTStringFormater : public std::ostringstream {
public:
    CUTStringFormater();
};

// One upload of a send pass: a multipart POST of the session's identifying
// fields and the payload archive to the collection service, through the
// user's proxy when there is one.
//
// TLS peers are always verified. The CA bundle is the deployment setting
// QUILLET_SETTING_CA_BUNDLE (empty: the system's); the environment variable
// QUILLET_CA_BUNDLE, when set and not empty, names another bundle file (tests
// and demos use their own CA this way).
class CUTCommunicator {
public:
    static const char* const kBoundary;
    // Largest reply that is read; a longer one is a bad reply (7) and no
    // more of it is taken in.
    static const uint64_t kMaxReplyBytes = 1024 * 1024;
    // Deepest element nesting of a reply frame that is parsed.
    static const int kMaxReplyDepth = 32;

    explicit CUTCommunicator(const std::string& url);
    ~CUTCommunicator();
    CUTCommunicator(const CUTCommunicator&) = delete;
    CUTCommunicator& operator=(const CUTCommunicator&) = delete;

    // Posts the request with the archive at payloadPath (which need not
    // exist) and returns the send result; sessionId receives the reply's
    // REQ_SESSION_ID.
    int32_t SendPayload(const std::u16string& payloadPath, std::u16string& sessionId);

    // Writes the whole request body into the transfer buffer.
    void BuildRequestBody(const std::u16string& payloadPath);

    // Reads the reply from the transfer buffer: 0 or 6 to 10.
    int32_t HandleResponse(std::u16string& sessionId);

    // Proxy discovery and the credential prompt.
    bool DetectProxy(std::string& proxyText);
    void PromptProxyCredentials(std::string& userPwd, const std::string& proxyText);

    static void AddFormField(CUTStringFormater& out, const char* name, const std::u16string& value);
    static void AddFormField(CUTStringFormater& out, const char* name, int32_t value);

    // Throws a CUTCommException whose message is prefix + detail; a narrow
    // detail is in the OEM code page.
    [[noreturn]] static void ThrowCommError(const char16_t* prefix, const char* detail,
                                            int32_t severity);
    [[noreturn]] static void ThrowCommError(const char16_t* prefix, const char16_t* detail,
                                            int32_t severity);

    // libcurl write callback: appends the reply to the transfer buffer, and
    // ends the transfer once the reply is longer than kMaxReplyBytes.
    static size_t WriteCallback(char* data, size_t size, size_t count, void* communicator);

    const std::string& GetURL() const { return mURL; }
    CUTChunkBuffer& GetTransferBuffer() { return mTransferBuffer; }

private:
    std::string mURL;
    CUTChunkBuffer mTransferBuffer;
    std::unique_ptr<char[]> mErrorText;
    bool mReplyTooLarge = false;
};
