#pragma once

#include "KTVExport.h"
#include "KTVPipeFrame.h"

#include <QString>

class KTVPipePacket;

// A client of the named pipe in another process: one connection, requests
// sent one at a time, each waiting for its own answer.
class KTV_EXPORT KTVPipeClient {
public:
    // Busy: the server serves as many clients as it may and refused this one.
    enum Result { Answered, NoServer, TimedOut, Closed, Failed, Busy };

    KTVPipeClient();
    ~KTVPipeClient();
    KTVPipeClient(const KTVPipeClient&) = delete;
    KTVPipeClient& operator=(const KTVPipeClient&) = delete;

    // Looks in each of KTVPipeNamedConduit::socketFolders(). NoServer when
    // no pipe folder is safe, no socket exists, nobody listens, or the
    // listener runs as another user.
    Result connectTo(const QString& prefix);
    // Sends the request and waits for its answer, at most 'timeoutMs'
    // milliseconds (negative: as long as it takes). On Answered, 'response'
    // holds the answer's attributes and 'status' its status.
    Result send(const KTVPipePacket& request, KTVPipePacket& response, int& status, int timeoutMs = -1);
    void disconnect();

    // Sends raw bytes (tests of malformed input).
    bool sendRaw(const QByteArray& bytes);
    int descriptor() const { return mFd; }
    QString errorString() const { return mError; }

private:
    Result connectToSocket(const QString& socketPath);
    // After a failed write: whether the server had said it is busy.
    bool refusedAsBusy();

    int mFd = -1;
    quint32 mNextId = 1;
    KTVPipeFrameReader mReader;
    QString mError;
};
