#include "CUTTranscriptManager.h"

#include "CMLSerializer.h"
#include "CUTException.h"
#include "CUTLoggerManager.h"

CUTTranscriptManager::CUTTranscriptManager()
{
    UTLOG(UT_LOG_DEVDBG, "CUTTranscriptManager::CUTTranscriptManager(this=%@)", static_cast<void*>(this));
    // Exists before the first LogUsageData.
    CMLSerializer::Instance();
}

CUTTranscriptManager::~CUTTranscriptManager()
{
    UTLOG(UT_LOG_DEVDBG, "CUTTranscriptManager::~CUTTranscriptManager(this=%@)", static_cast<void*>(this));
    // Destroying the writer writes the transcript a last time.
    try {
        CMLSerializer::Destroy();
    } catch (const CUTException& e) {
        ReportException(e);
    } catch (...) {
        UTLOG(UT_LOG_ERROR, "Serialize Transcript File Error!!");
    }
}

void CUTTranscriptManager::OnSendNow()
{
    UTLOG(UT_LOG_DEVDBG, "CUTTranscriptManager::OnSendNow()");
}

bool CUTTranscriptManager::SerializeTranscript()
{
    try {
        // Serialize reports a write that did not happen by its result.
        if (CMLSerializer::Instance()->Serialize() == 0) return true;
    } catch (...) {
    }
    UTLOG(UT_LOG_ERROR, "Serialize Transcript File Error!!");
    return false;
}

void CUTTranscriptManager::SetCallbackFunction(UTCallbackFunction fn) { mCallback.store(fn); }

UTCallbackFunction CUTTranscriptManager::GetCallbackFunction() const { return mCallback.load(); }
