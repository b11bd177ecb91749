#include "CUTException.h"

#include "CUTLoggerManager.h"

CUTException::CUTException() : mSeverity(2) {}

CUTException::CUTException(int32_t severity) : mSeverity(severity) {}

CUTException::CUTException(const char16_t* message) : mSeverity(2)
{
    SetMessage(message);
}

CUTException::CUTException(CUTException* cause) : mSeverity(2), mCause(cause) {}

CUTException::CUTException(int32_t severity, const char16_t* message, CUTException* cause)
    : mSeverity(severity), mCause(cause)
{
    SetMessage(message);
}

CUTException::CUTException(const CUTException& other)
    : CUTObject(other),
      mSeverity(other.mSeverity),
      mMessage(other.mMessage),
      mCause(other.mCause)
{
}

CUTException& CUTException::operator=(const CUTException& other)
{
    if (this != &other) {
        mSeverity = other.mSeverity;
        mMessage = other.mMessage;
        mCause = other.mCause;
    }
    return *this;
}

CUTException::~CUTException() = default;

void CUTException::SetMessage(const char16_t* message)
{
    if (message != nullptr) mMessage = message;
}

void CUTException::SetCause(CUTException* cause) { mCause.reset(cause); }

void ReportException(const CUTException& e)
{
    // Walked as a loop so that a long chain of causes cannot exhaust the stack.
    for (const CUTException* current = &e; current != nullptr; current = current->GetCause().get()) {
        int32_t level = 0;
        switch (current->GetSeverity()) {
        case 0: level = UT_LOG_INFO; break;
        case 1: level = UT_LOG_WARNING; break;
        case 2: level = UT_LOG_ERROR; break;
        default: break;
        }
        if (level != 0) UTLOG(level, "%W", current->GetMessage().c_str());
    }
}
