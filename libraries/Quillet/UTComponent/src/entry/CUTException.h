#pragma once

#include <memory>
#include <string>

#include "CUTObject.h"

// The library's internal exception. Severity 0 information, 1 warning,
// 2 error (the default). The cause, when given, is owned by the exception.
class CUTException : public CUTObject {
public:
    CUTException();
    explicit CUTException(int32_t severity);
    explicit CUTException(const char16_t* message);
    explicit CUTException(CUTException* cause);
    CUTException(int32_t severity, const char16_t* message, CUTException* cause);
    CUTException(const CUTException& other);
    CUTException& operator=(const CUTException& other);
    ~CUTException() override;

    int32_t GetSeverity() const { return mSeverity; }
    const std::u16string& GetMessage() const { return mMessage; }
    std::shared_ptr<CUTException> GetCause() const { return mCause; }

    void SetSeverity(int32_t severity) { mSeverity = severity; }
    void SetMessage(const char16_t* message);
    void SetCause(CUTException* cause);

private:
    int32_t mSeverity;
    std::u16string mMessage;
    std::shared_ptr<CUTException> mCause;
};

// Upload failures.
class CUTCommException : public CUTException {
public:
    using CUTException::CUTException;
};

// Logs e and then its causes, outermost first: severity 0 at level 3,
// 1 at level 2, 2 at level 1; any other severity is not logged.
void ReportException(const CUTException& e);
