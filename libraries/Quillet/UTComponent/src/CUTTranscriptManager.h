#pragma once

#include <atomic>

#include "CUTSingleton.h"

typedef void (*UTCallbackFunction)(bool);

// Decides when the library sends and holds the transcript writer. Created
// by CUTFacade::InitUTComponent (or RegisterCallbackFunction), destroyed by
// CUTFacade::CleanUp or at unload.
//
// Still to come with the send pass: the daemon thread with its wake-up
// event and stop flag, m_reason, the check, retry and restart timers with
// their lock (handle_timeout), and process / isTimeToSend /
// PruneTranscripts / sendFile. OnSendNow then sets m_reason 3 and wakes the
// daemon.
class CUTTranscriptManager : public CUTSingleton<CUTTranscriptManager> {
    friend class CUTSingleton<CUTTranscriptManager>;

public:
    virtual ~CUTTranscriptManager();

    CUTTranscriptManager(const CUTTranscriptManager&) = delete;
    CUTTranscriptManager& operator=(const CUTTranscriptManager&) = delete;

    // Asks for a send pass now.
    void OnSendNow();
    // Writes the session transcript; false on any error (logged).
    bool SerializeTranscript();

    void SetCallbackFunction(UTCallbackFunction fn);
    UTCallbackFunction GetCallbackFunction() const;

private:
    CUTTranscriptManager();

    std::atomic<UTCallbackFunction> mCallback{nullptr};
};
