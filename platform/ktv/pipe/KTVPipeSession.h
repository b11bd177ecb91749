#pragma once

#include "KTVPipe.h"
#include "KTVPipeBase.h"
#include "KTVPipeFrame.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <memory>

class KTVPipeConduit;
class KTVPipeFacilityInvocationContext;
class KTVPipePacket;

// One client's connection: a named pipe connection accepted by a server, or
// an in-process session from KTVPipeInternalConduit::connect().
class KTV_EXPORT KTVPipeSession : public KTVPipeBase {
public:
    ~KTVPipeSession() override;
    KTVPipeSession(const KTVPipeSession&) = delete;
    KTVPipeSession& operator=(const KTVPipeSession&) = delete;

    // In-process sessions: hands the request to its facility and returns once
    // the response is filled, also when the answer comes later from an open
    // window (a nested event loop keeps events flowing meanwhile). Returns
    // the status the request was answered with (1 for a facility that is
    // not registered). Named-pipe sessions send nothing and return 1.
    KTVSTATUS send(KTVPipePacket* request, KTVPipePacket* response);

    // The client's process id (SO_PEERCRED); 0 for in-process sessions.
    qint64 partnerPID() const { return mPartnerPID; }
    // The invocation context of the dialog this session opened last; not
    // owned (its window's element owns it and clears this when it goes).
    KTVPipeFacilityInvocationContext* context() const { return mContext; }
    void setContext(KTVPipeFacilityInvocationContext* context) { mContext = context; }
    KTVPipeConduit* conduit() const { return mConduit; }

    bool isInternal() const { return mInternal; }
    bool isConnected() const { return !mClosed; }
    // Requests of this session that wait for their answer.
    int pendingCount() const;
    // True while 'request' is one of them.
    bool isWaiting(const KTVPipePacket* request) const;
    // In-process sessions opened while a request was being handed to a
    // facility: the session of that request (held); null otherwise.
    KTVPipeSession* originSession() const { return mOrigin; }

    // Answers a request of this session. False when the request is not one
    // of this session's waiting requests (answered before, or unknown) or
    // the client has gone; the response is copied, no reference is kept.
    bool respond(KTVPipePacket* request, KTVPipePacket* response, KTVSTATUS status);

    // The session whose request is being handed to a facility right now
    // (innermost, when handlers nest); null outside a dispatch.
    static KTVPipeSession* current();

private:
    friend class KTVPipeServer;
    friend class KTVPipeInternalConduit;

    struct Pending {
        KTVPipePacket* request = nullptr;   // holds a reference
        KTVPipePacket* response = nullptr;  // in-process: the caller's packet
        quint32 id = 0;
        bool answered = false;
        KTVSTATUS status = KTVPipe::StatusFailed;
        class QEventLoop* loop = nullptr;
    };

    KTVPipeSession(KTVPipeConduit* conduit, qint64 partnerPID, int fd);
    // Hands a request to its facility; answers 1 when none is registered.
    KTVSTATUS dispatch(const std::shared_ptr<Pending>& pending);

    // Named sessions, driven by the server's poll. 'drained': the socket
    // had nothing more to read and the reader holds no whole frame.
    enum ReadResult { ReadNothing, ReadSome, ReadClosed, ReadMalformed };
    ReadResult readAvailable(QList<KTVPipeFrame*>& frames, int maxFrames, bool* drained);
    bool flush();
    bool hasOutput() const { return !mOutput.isEmpty(); }
    void close();
    bool stalled(qint64 now) const;
    // Milliseconds of a monotonic clock shared by sessions and server.
    static qint64 clockMs();

    KTVPipeConduit* mConduit;  // holds a reference
    qint64 mPartnerPID;
    KTVPipeFacilityInvocationContext* mContext = nullptr;
    QList<std::shared_ptr<Pending>> mPending;

    bool mInternal;
    int mFd;
    bool mClosed = false;
    KTVPipeFrameReader mReader;
    qint64 mFrameStartMs = -1;  // when the first byte of an unfinished frame came
    qint64 mLastActiveMs;       // the last byte received or answer written
    QByteArray mOutput;
    class QSocketNotifier* mNotifier = nullptr;  // when the server polls on activity
    bool mReadable = false;     // the socket may have bytes or the reader frames
    KTVPipeSession* mOrigin = nullptr;
};
