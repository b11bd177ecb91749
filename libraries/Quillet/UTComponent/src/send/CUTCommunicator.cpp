#include "CUTCommunicator.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <locale>

#include <curl/curl.h>
#include <tsplatform/InternetSettings.h>

#include "CUTConfigManager.h"
#include "CUTCurlHolders.h"
#include "CUTException.h"
#include "CUTLoggerManager.h"
#include "CUTResponseData.h"
#include "CUTStringConverter.h"
#include "QuilletSettings.h"
#include "UTLifecycle.h"
#include "UTSystemInfo.h"
#include "UTUtilities.h"
#include "tsplatform/UrlHost.h"

std::string gProxyUserPwd;

const char* const CUTCommunicator::kBoundary =
    "-------------------------------ceb3bc13bbea0941a04b2f8226f5d7ea";

namespace {

const char* const kCrLf = "\r\n";
const size_t kErrorTextSize = CURL_ERROR_SIZE;

bool SchemeIsHttps(const std::string& url)
{
    size_t end = url.find("://");
    if (end != 5) return false;
    static const char kHttps[] = "https";
    for (size_t i = 0; i < 5; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kHttps[i]) return false;
    }
    return true;
}

// The bundle that verifies the collection service: the environment's
// override when given, else the deployment setting; none of them means the
// system's bundle.
std::string CaBundlePath()
{
    const char* override = std::getenv("QUILLET_CA_BUNDLE");
    if (override != nullptr && *override != '\0') return override;
    return QUILLET_SETTING_CA_BUNDLE;
}

// The runtime transfer flag goes back to 0 on every way out of an upload.
class TransferFlagReset {
public:
    ~TransferFlagReset() { CUTConfigManager::Instance()->SetTransferFlag(false); }
};

}  // namespace

CUTStringFormater::CUTStringFormater() { imbue(std::locale::classic()); }

CUTCommunicator::CUTCommunicator(const std::string& url)
    : mURL(url), mErrorText(new char[kErrorTextSize])
{
    std::memset(mErrorText.get(), 0, kErrorTextSize);
    CUTCurlGlobal::Instance();
}

CUTCommunicator::~CUTCommunicator() = default;

size_t CUTCommunicator::WriteCallback(char* data, size_t size, size_t count, void* communicator)
{
    size_t n = size * count;
    CUTCommunicator* self = static_cast<CUTCommunicator*>(communicator);
    if (self->mReplyTooLarge || self->mTransferBuffer.Size() + n > kMaxReplyBytes) {
        self->mReplyTooLarge = true;
        self->mTransferBuffer.Clear();
        return 0;
    }
    self->mTransferBuffer.Write(data, n);
    return n;
}

void CUTCommunicator::ThrowCommError(const char16_t* prefix, const char* detail, int32_t severity)
{
    std::u16string message = prefix != nullptr ? prefix : u"";
    if (detail != nullptr) {
        CUTStringConverter converter(detail, true);
        const char16_t* wide = converter.ToWide();
        if (wide != nullptr) message += wide;
    }
    throw CUTCommException(severity, message.c_str(), nullptr);
}

void CUTCommunicator::ThrowCommError(const char16_t* prefix, const char16_t* detail,
                                     int32_t severity)
{
    std::u16string message = prefix != nullptr ? prefix : u"";
    if (detail != nullptr) message += detail;
    throw CUTCommException(severity, message.c_str(), nullptr);
}

void CUTCommunicator::AddFormField(CUTStringFormater& out, const char* name,
                                   const std::u16string& value)
{
    std::string text = UTToUtf8(value);
    out << "--" << kBoundary << kCrLf << "Content-Disposition: form-data; name=\"" << name << "\""
        << kCrLf << kCrLf << text << kCrLf;
    UTLOG(UT_LOG_DEVDBG, "\r\n%s=%s\r\n", name, text.c_str());
}

void CUTCommunicator::AddFormField(CUTStringFormater& out, const char* name, int32_t value)
{
    out << "--" << kBoundary << kCrLf << "Content-Disposition: form-data; name=\"" << name << "\""
        << kCrLf << kCrLf << value << kCrLf;
    UTLOG(UT_LOG_DEVDBG, "\r\n%s=%d\r\n", name, value);
}

void CUTCommunicator::BuildRequestBody(const std::u16string& payloadPath)
{
    UTLOG(UT_LOG_DEVDBG, "\nRequest:\n");
    CUTConfigManager* config = CUTConfigManager::Instance();
    CUTStringFormater form;
    std::u16string text;

    text = config->GetLoginValue();
    AddFormField(form, "TSRN_LOGIN", text.empty() ? std::u16string(u"NoValue") : text);
    AddFormField(form, "PROD_LANG", config->GetLanguage());
    AddFormField(form, "SERIAL_NUM", config->GetSerialNumber());
    AddFormField(form, "VORQ_COUNTRY", config->GetCountryCode());
    AddFormField(form, "RELEASE_TYPE", config->GetReleaseType());
    AddFormField(form, "PROD_LINE_ID", config->GetProductLineId());
    AddFormField(form, "RELEASE_ID", config->GetReleaseId());
    AddFormField(form, "LIC_PROD_LINE_ID", config->GetLicenseProductLineId());
    AddFormField(form, "LIC_RELEASE_ID", config->GetLicenseReleaseId());
    AddFormField(form, "LIC_RELEASE_TYPE", config->GetLicenseReleaseType());
    text = config->GetProgramType();
    AddFormField(form, "PROGRAM_TYPE", text.empty() ? std::u16string(u"NoValue") : text);
    text.clear();
    GetUserNameText(text);
    AddFormField(form, "NT_LOGIN", text);
    AddFormField(form, "OS_LOCALE_ID", std::u16string(u"1033"));
    AddFormField(form, "GMT_OFFSET", GetGmtOffset());
    AddFormField(form, "UT_COMP_VER", config->GetUTComponentVersion());
    AddFormField(form, "CLIENT_MODE", UTGetClientMode());
    text.clear();
    GetComputerNameText(text);
    AddFormField(form, "MACHINE_NAME", text);
    text.clear();
    HashUserName(text);
    AddFormField(form, "HIDDEN_PARAM_1", text);
    text.clear();
    HashProductId(text);
    AddFormField(form, "HIDDEN_PARAM_2", text);
    text.clear();
    HashSystemVolumeSerial(text);
    AddFormField(form, "HIDDEN_PARAM_3", text);

    if (payloadPath.empty() || GetFileSize(payloadPath.c_str()) == 0) {
        AddFormField(form, "PAYLOAD_PRESENT", 0);
        form << "--" << kBoundary << "--";
        mTransferBuffer.Write(form.str().c_str());
        return;
    }

    AddFormField(form, "PAYLOAD_PRESENT", 1);
    std::ifstream in(UTPathToNative(payloadPath.c_str()), std::ios::in | std::ios::binary);
    if (!in) ThrowCommError(u"Payload not found following path: ", payloadPath.c_str(), 2);
    form << "--" << kBoundary << kCrLf
         << "Content-Disposition: form-data; name=\"UsageFile\"; filename=\""
         << UTToUtf8(GetFileName(payloadPath.c_str(), false)) << "\"" << kCrLf
         << "Content-Type: application/x-zip-compressed" << kCrLf << kCrLf;
    mTransferBuffer.Write(form.str().c_str());

    uint64_t copied = 0;
    char block[65536];
    while (in.read(block, sizeof(block)) || in.gcount() > 0) {
        mTransferBuffer.Write(block, static_cast<size_t>(in.gcount()));
        copied += static_cast<uint64_t>(in.gcount());
    }
    if (in.bad() || copied == 0) {
        mTransferBuffer.Clear();
        ThrowCommError(u"Payload not found following path: ", payloadPath.c_str(), 2);
    }
    CUTStringFormater tail;
    tail << kCrLf << "--" << kBoundary << "--";
    mTransferBuffer.Write(tail.str().c_str());
}

int32_t CUTCommunicator::SendPayload(const std::u16string& payloadPath, std::u16string& sessionId)
{
    int32_t result = 3;
    mReplyTooLarge = false;
    std::u16string startTime;
    std::u16string endTime;
    TransferFlagReset flagReset;
    CUTCurlSlistHolder headers;
    std::unique_ptr<char[]> body;

    try {
        CUTCurlMultiHolder multi;
        if (multi.Get() == nullptr) {
            result = 4;
            throw CUTCommException(2, u"Fail to initiate libcurl multi session", nullptr);
        }
        CUTCurlEasyHolder easyHolder;
        CURL* easy = easyHolder.Get();
        if (easy == nullptr) {
            result = 4;
            throw CUTCommException(2, u"Fail to initiate libcurl easy session", nullptr);
        }

        std::memset(mErrorText.get(), 0, kErrorTextSize);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, mErrorText.get());
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CUTCommunicator::WriteCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_URL, mURL.c_str());
        // The receiving host comes from a store file; it may name the
        // collection service's web address and nothing else.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        std::string reservedHost;
        if (tsplatform::UrlHostIsReservedInvalid(mURL, reservedHost)) {
            std::snprintf(mErrorText.get(), kErrorTextSize, "Could not resolve host: %s", reservedHost.c_str());
            UTLOG(UT_LOG_DEVDBG, "HTTP Send Error! %s", mErrorText.get());
            ThrowCommError(u"Initial handshake failed due to ", mErrorText.get(), 2);
        }

        if (SchemeIsHttps(mURL)) {
            if (!CUTCurlGlobal::Instance().HasSsl()) {
                result = 5;
                throw CUTCommException(2, u"The current libcurl does not support SSL", nullptr);
            }
            curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1));
        }
        // Peers are always verified, whatever a caller set before.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        std::string caBundle = CaBundlePath();
        if (!caBundle.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle.c_str());

        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Milliseconds, so that a time-out below a second is one.
        int64_t timeOut = CUTConfigManager::Instance()->GetCommunicationTimeOut();
        timeOut = std::max<int64_t>(0, std::min<int64_t>(timeOut, LONG_MAX));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeOut));

        std::string proxyText;
        bool proxyInUse = false;
        if (DetectProxy(proxyText)) {
            UTLOG(UT_LOG_DEVDBG, "Proxy %s is enabled!", tsplatform::ProxyWithoutCredentials(proxyText).c_str());
            curl_easy_setopt(easy, CURLOPT_PROXY, proxyText.c_str());
            if (!gProxyUserPwd.empty()) curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, gProxyUserPwd.c_str());
            proxyInUse = true;
        } else {
            // The user's settings found no proxy: libcurl must not take one
            // from the environment behind their back.
            curl_easy_setopt(easy, CURLOPT_PROXY, "");
        }

        CURLcode rc = CURLE_OK;
        for (;;) {
            std::string contentType = std::string("Content-Type: multipart/form-data; boundary=") + kBoundary;
            headers.Reset();
            headers.Append(contentType.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.Get());

            BuildRequestBody(payloadPath);
            uint64_t count = mTransferBuffer.Size();
            body.reset(new char[count + 1]);
            mTransferBuffer.Read(body.get(), static_cast<size_t>(count));
            body[count] = '\0';
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.get());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(count));

            GetLocalTimeText(startTime);
            rc = multi.PerformTransfer(easy);

            if (proxyInUse) {
                long connectCode = 0;
                long responseCode = 0;
                curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
                if ((rc != CURLE_OK && connectCode == 407) || (rc == CURLE_OK && responseCode == 407)) {
                    UTLOG(UT_LOG_DEVDBG, "Need UserName/Password for Proxy!");
                    PromptProxyCredentials(gProxyUserPwd, proxyText);
                    if (!gProxyUserPwd.empty()) {
                        UTLOG(UT_LOG_DEVDBG, " UserName/Password for Proxy!");
                        curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, gProxyUserPwd.c_str());
                        // The proxy's refusal page is not part of the reply.
                        mTransferBuffer.Clear();
                        mReplyTooLarge = false;
                        rc = multi.PerformTransfer(easy);
                    } else {
                        UTLOG(UT_LOG_DEVDBG, " NO UserName/Password Input!");
                    }
                }
            }

            if (rc == CURLE_OK) break;
            if (rc == CURLE_COULDNT_CONNECT && proxyInUse) {
                // The proxy cannot be reached: go direct, ignoring the
                // environment's proxy settings too.
                proxyInUse = false;
                curl_easy_setopt(easy, CURLOPT_PROXY, "");
                headers.Reset();
                body.reset();
                mTransferBuffer.Clear();
                mReplyTooLarge = false;
                continue;
            }
            // The write callback ended a reply that is too long: what the
            // service answered is judged below, without its body.
            if (rc == CURLE_WRITE_ERROR && mReplyTooLarge) break;
            if (rc == CURLE_OPERATION_TIMEDOUT) result = 2;
            if (mErrorText[0] == '\0') {
                std::strncpy(mErrorText.get(), curl_easy_strerror(rc), kErrorTextSize - 1);
            }
            UTLOG(UT_LOG_DEVDBG, "HTTP Send Error! %s", mErrorText.get());
            ThrowCommError(u"Initial handshake failed due to ", mErrorText.get(), 2);
        }

        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            result = 3;
            UTLOG(UT_LOG_ERROR, "HTTP status %d, Error!!", static_cast<int>(status));
            return 3;
        }
        GetLocalTimeText(endTime);
        result = HandleResponse(sessionId);
    } catch (const CUTException& e) {
        GetLocalTimeText(endTime);
        ReportException(e);
    } catch (...) {
        GetLocalTimeText(endTime);
        UTLOG(UT_LOG_ERROR, "Undefined exception occurred during sending process");
    }

    const char16_t* shownId = sessionId.empty() ? u"N/A" : sessionId.c_str();
    if (result == 2) {
        UTLOG(UT_LOG_DEVDBG, "Metric: Communication with Server Timed Out: %W, %s, %W, %W.", shownId,
              mURL.c_str(), startTime.c_str(), endTime.c_str());
    } else {
        UTLOG(UT_LOG_DEVDBG, "Metric: Communication with Server Elapsed Time: %W, %s, %W, %W.", shownId,
              mURL.c_str(), startTime.c_str(), endTime.c_str());
    }
    return result;
}

int32_t CUTCommunicator::HandleResponse(std::u16string& sessionId)
{
    uint64_t n = mTransferBuffer.Size();
    if (mReplyTooLarge || n > kMaxReplyBytes) {
        mTransferBuffer.Clear();
        UTLOG(UT_LOG_ERROR, "Response Data longer than %d bytes, not read!", static_cast<int>(kMaxReplyBytes));
        return 7;
    }
    if (n == 0) {
        UTLOG(UT_LOG_ERROR, "Empty Response Data");
        return 6;
    }
    std::unique_ptr<char[]> text(new char[n + 1]);
    mTransferBuffer.Read(text.get(), static_cast<size_t>(n));
    text[n] = '\0';
    UTLOG(UT_LOG_DEVDBG, "\nResponse:\n%s\n", text.get());

    const char* xml = std::strstr(text.get(), "<?xml");
    if (xml == nullptr) {
        UTLOG(UT_LOG_DEVDBG, "Cannot find the xml string in response!!");
        return 7;
    }
    CUTResponseData response;
    int32_t result = response.Parse(xml);
    sessionId = response.GetSessionId();
    if (result == 7 || result == 10) return result;

    if (gReqStatusCode != kReqStatusDelivered) {
        UTLOG(UT_LOG_INFO, "Server Return Error StatusCode %d!", gReqStatusCode);
        if (gReqStatusCode == kReqStatusRestarting) {
            UTLOG(UT_LOG_INFO, "Server is restarting, wait to resend again!");
            return 9;
        }
        return 8;
    }
    UTLOG(UT_LOG_DEVDBG, "ExtDepStatusCode = %d, ExtDepExceptionMsg = [%W]", gExtDepStatusCode,
          response.GetExceptionMessage().c_str());

    CUTConfigManager* config = CUTConfigManager::Instance();
    config->SetLastSendTimestamp(static_cast<int64_t>(std::time(nullptr)), false);
    config->SaveConfig();
    return 0;
}
