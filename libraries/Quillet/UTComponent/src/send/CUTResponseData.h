#pragma once

#include <cstdint>
#include <string>

// Reply status of the last upload: REQ_STATUS_CODE after the mapping of
// 189, 190 and -100 to 199 (delivered), and EXT_DEP_STATUS_CODE. The
// transcript manager sets both to 0 before each send.
extern int32_t gReqStatusCode;
extern int32_t gExtDepStatusCode;

// Send results of an upload and of a send pass.
enum UTSendResult : int32_t {
    UT_SEND_NOT_LOCKED = -1,
    UT_SEND_ACCEPTED = 0,
    UT_SEND_NOT_TIME = 1,
    UT_SEND_TIMED_OUT = 2,
    UT_SEND_FAILED = 3,
    UT_SEND_NO_CURL_HANDLE = 4,
    UT_SEND_NO_SSL = 5,
    UT_SEND_EMPTY_REPLY = 6,
    UT_SEND_BAD_REPLY = 7,
    UT_SEND_STATUS_NOT_OK = 8,
    UT_SEND_SERVER_RESTARTING = 9,
    UT_SEND_STATUS_MISSING = 10,
};

// The status code the collection service answers for an accepted request,
// and the one it gives while it restarts.
const int32_t kReqStatusDelivered = 199;
const int32_t kReqStatusRestarting = 120;

// The fields of one reply frame.
class CUTResponseData {
public:
    // Parses the XML text (from its "<?xml" on) and sets gReqStatusCode and
    // gExtDepStatusCode; returns 0, 7 (no root, not parsable) or 10 (status
    // missing or empty).
    int32_t Parse(const char* xmlText);

    const std::u16string& GetSessionId() const { return mSessionId; }
    const std::u16string& GetExceptionMessage() const { return mExceptionMessage; }

private:
    std::u16string mSessionId;
    std::u16string mExceptionMessage;
};
