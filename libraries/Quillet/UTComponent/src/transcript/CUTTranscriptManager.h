#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include <ace/Auto_Event.h>
#include <boost/thread/thread.hpp>

#include "CUTSingleton.h"
#include "FunctionInvoker.h"
#include "UTTimer.h"

typedef void (*UTCallbackFunction)(bool);

// How many more resends the retry timer may start; set when it starts.
extern int32_t gRetryCountdown;

// Decides when the library sends and runs each send pass. Created by
// CUTFacade::InitUTComponent (or RegisterCallbackFunction), destroyed by
// CUTFacade::CleanUp or at unload.
//
// A daemon thread sleeps on an automatic-reset event; the check timer
// (id 1), the retry timer (id 2) and the restart timer (id 3) and OnSendNow
// set m_reason and wake it. Each wake-up runs one pass: under the
// cross-process mutex "TESSARIN_UT_SENDING_LOCK", when it is time to send,
// the transcripts of every product folder are gathered up to the payload
// limit, zipped, uploaded and, once the service has taken them, deleted.
class CUTTranscriptManager : public CUTSingleton<CUTTranscriptManager> {
    friend class CUTSingleton<CUTTranscriptManager>;

public:
    typedef UTTimer<FunctionInvoker<CUTTranscriptManager, int>> Timer;

    virtual ~CUTTranscriptManager();

    CUTTranscriptManager(const CUTTranscriptManager&) = delete;
    CUTTranscriptManager& operator=(const CUTTranscriptManager&) = delete;

    // Asks for a send pass now (a regular check).
    void OnSendNow();
    // Writes the session transcript; false on any error (logged).
    bool SerializeTranscript();

    void SetCallbackFunction(UTCallbackFunction fn);
    UTCallbackFunction GetCallbackFunction() const;

    // The three timers' callback; runs on the calling timer's thread.
    void handle_timeout(int timerId);

    // One send pass: -1 (sending mutex not taken, or an exception), 1 (not
    // time to send) or the send result.
    int32_t process();

    // Steps of a pass.
    bool isTimeToSend();
    void PruneTranscripts();
    int32_t sendFile();
    void StartRetryTimer();
    void StopRetryTimer();
    void StartRestartTimer();
    void StopRestartTimer();

private:
    CUTTranscriptManager();
    void DaemonLoop();
    std::shared_ptr<Timer> MakeTimer(int64_t periodMilliseconds, int32_t id);
    static void StopAndDrop(std::shared_ptr<Timer>& timer);

    std::atomic<UTCallbackFunction> mCallback{nullptr};
    ACE_Auto_Event mWakeUp;
    boost::thread mDaemon;
    std::atomic<bool> mStop{false};
    std::atomic<int32_t> m_reason{1};
    std::recursive_mutex mLock;  // timer slots and gRetryCountdown
    const int32_t mCheckTimerId = 1;
    const int32_t mRetryTimerId = 2;
    const int32_t mRestartTimerId = 3;
    std::shared_ptr<Timer> mCheckTimer;
    std::shared_ptr<Timer> mRetryTimer;
    std::shared_ptr<Timer> mRestartTimer;
};
