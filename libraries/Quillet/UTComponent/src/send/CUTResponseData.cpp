#include "CUTResponseData.h"

#include <climits>
#include <cstring>
#include <new>

#include <tinyxml.h>

#include "CUTCommunicator.h"
#include "CUTLoggerManager.h"
#include "CUTStringConverter.h"
#include "UTXmlText.h"

int32_t gReqStatusCode = 0;
int32_t gExtDepStatusCode = 0;

namespace {

// Leading white space skipped, reading stops at the first character that is
// not part of the number; no digits leave the value unchanged. Values
// beyond 32 bits saturate, as a classic-locale stream read does.
void ReadDecimal(const char* text, int32_t& value)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') return;
    int64_t number = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (!overflow) {
            number = number * 10 + (*p - '0');
            if (number > static_cast<int64_t>(INT_MAX) + 1) overflow = true;
        }
    }
    if (negative) number = -number;
    if (overflow || number > INT_MAX) {
        value = negative ? INT_MIN : INT_MAX;
    } else if (number < INT_MIN) {
        value = INT_MIN;
    } else {
        value = static_cast<int32_t>(number);
    }
}

}  // namespace

int32_t CUTResponseData::Parse(const char* xmlText)
{
    try {
        // TinyXML parses nested elements by recursion: a reply is refused
        // before it could take the parser deep enough to end the process.
        if (!UTXmlNestingWithin(xmlText, std::strlen(xmlText), CUTCommunicator::kMaxReplyDepth)) {
            UTLOG(UT_LOG_ERROR, "Response nested deeper than %d elements!", CUTCommunicator::kMaxReplyDepth);
            UTLOG(UT_LOG_ERROR, "Parse Response Error!!");
            return 7;
        }
        TiXmlDocument document;
        document.Parse(xmlText, nullptr, TIXML_DEFAULT_ENCODING);
        const TiXmlElement* root = document.FirstChildElement();
        if (root == nullptr) {
            UTLOG(UT_LOG_ERROR, "Parse Response Error!!");
            return 7;
        }
        int32_t result = 0;

        const TiXmlElement* element = root->FirstChildElement("REQ_SESSION_ID");
        if (element == nullptr) {
            UTLOG(UT_LOG_ERROR, "Cannot find REQ_SESSION_ID!!");
        } else if (element->GetText() == nullptr) {
            UTLOG(UT_LOG_ERROR, "REQ_SESSION_ID context is missing!!");
        } else {
            mSessionId = UTFromUtf8(element->GetText());
        }

        element = root->FirstChildElement("REQ_STATUS_CODE");
        if (element == nullptr) {
            UTLOG(UT_LOG_ERROR, "Cannot find REQ_STATUS_CODE!!");
            result = 10;
        } else if (element->GetText() == nullptr) {
            UTLOG(UT_LOG_ERROR, "REQ_STATUS_CODE context is missing!!");
            result = 10;
        } else {
            ReadDecimal(element->GetText(), gReqStatusCode);
            switch (gReqStatusCode) {
            case 189:
                gReqStatusCode = kReqStatusDelivered;
                UTLOG(UT_LOG_DEVDBG, "This request is being sent without payload!!");
                break;
            case 190:
                gReqStatusCode = kReqStatusDelivered;
                UTLOG(UT_LOG_DEVDBG, "This request was rejected by the server!!");
                break;
            case -100:
                gReqStatusCode = kReqStatusDelivered;
                UTLOG(UT_LOG_DEVDBG, "This request doesn't have all required parameters!!");
                break;
            default:
                break;
            }
        }

        element = root->FirstChildElement("EXT_DEP_STATUS_CODE");
        if (element == nullptr) {
            UTLOG(UT_LOG_ERROR, "Cannot find EXT_DEP_STATUS_CODE!!");
        } else if (element->GetText() == nullptr) {
            UTLOG(UT_LOG_ERROR, "EXT_DEP_STATUS_CODE context is missing!!");
        } else {
            ReadDecimal(element->GetText(), gExtDepStatusCode);
        }

        element = root->FirstChildElement("EXT_DEP_EXCEPTION_MSG");
        if (element == nullptr) {
            UTLOG(UT_LOG_DEVDBG, "Cannot find EXT_DEP_EXCEPTION_MSG!!");
        } else if (element->FirstChild() != nullptr) {
            mExceptionMessage = UTFromUtf8(element->FirstChild()->ValueStr());
        }
        return result;
    } catch (...) {
        UTLOG(UT_LOG_ERROR, "Parse Response Error!!");
        return 7;
    }
}
