#include "CUTCurlHolders.h"

#include "CUTException.h"
#include "UTLifecycle.h"

namespace {

// Longest wait on libcurl's sockets between two transfer steps: a shutdown
// is seen within this time.
const int kPollMilliseconds = 100;

}  // namespace

CUTCurlGlobal& CUTCurlGlobal::Instance()
{
    static CUTCurlGlobal global;
    return global;
}

CUTCurlGlobal::CUTCurlGlobal()
{
    mInitialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (mInitialised) {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        mHasSsl = info != nullptr && (info->features & CURL_VERSION_SSL) != 0;
    }
}

CUTCurlGlobal::~CUTCurlGlobal()
{
    if (mInitialised) curl_global_cleanup();
}

CURLcode CUTCurlMultiHolder::PerformTransfer(CURL* easy)
{
    CUTCurlMultiAttach attach(mMulti, easy);
    int running = 0;
    CURLMcode code;
    do {
        if (UTIsShuttingDown()) {
            throw CUTCommException(2, u"Payload transmission stopped", nullptr);
        }
        code = curl_multi_perform(mMulti, &running);
        if (code != CURLM_OK && code != CURLM_CALL_MULTI_PERFORM) break;
        // Sleep on the transfer's sockets instead of spinning, but never
        // longer than the shutdown check allows.
        if (code == CURLM_OK && running > 0) {
            curl_multi_poll(mMulti, nullptr, 0, kPollMilliseconds, nullptr);
        }
    } while (running > 0 || code == CURLM_CALL_MULTI_PERFORM);

    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(mMulti, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
    }
    return CURLE_OK;
}
