#pragma once

#include "KTVPipeBase.h"

#include <QList>
#include <QString>

#include <memory>
#include <sys/types.h>

class KTVPipeConduit;
class KTVPipeNamedConduit;
class KTVPipeSession;
class QLocalServer;

// Serves the named pipe of one prefix. Nothing happens between calls of
// poll(): each call accepts the clients that connected, reads what they sent,
// hands every complete request to its facility on the calling thread and
// writes the answers. poll() may be entered again from a handler (nested
// event loops); each request is handed on once.
//
// Only peers of the server's own user id are served. A second server on a
// prefix that is being served fails (hasTerminated() at once) and leaves the
// first in place; a socket left by a server that died is taken over.
class KTV_EXPORT KTVPipeServer {
public:
    // No named pipe: in-process sessions only.
    KTVPipeServer();
    // The named pipe of 'prefix'; the second argument is kept for callers
    // that pass an instance count (-1: no limit).
    KTVPipeServer(const QString& prefix, int instances);
    ~KTVPipeServer();
    KTVPipeServer(const KTVPipeServer&) = delete;
    KTVPipeServer& operator=(const KTVPipeServer&) = delete;

    void poll();
    bool hasTerminated() const { return mTerminated; }
    // Ends serving: the pipe is closed and its socket removed.
    void terminate();

    // Waits up to 'milliseconds' until a client connects or sends something
    // (the alertable pause of a loop without an event dispatcher). True when
    // there is something for poll().
    bool waitForActivity(int milliseconds);

    QString prefix() const { return mPrefix; }
    QString socketPath() const { return mSocketPath; }
    QString errorString() const { return mError; }
    int sessionCount() const;
    KTVPipeNamedConduit* conduit() const { return mConduit; }

    // The conduit of the named pipe that served a request last (null when no
    // server has); parent of in-process conduits opened outside a dispatch.
    static KTVPipeConduit* lastActiveConduit();

private:
    class Listener;
    struct Queued;
    bool listenOn(const QString& prefix);
    void adopt(int fd);
    void acceptPending();
    void dropClosedSessions();

    QString mPrefix;
    bool mTerminated = false;
    QString mError;
    KTVPipeNamedConduit* mConduit = nullptr;
    Listener* mListener = nullptr;
    QString mSocketPath;
    dev_t mSocketDevice = 0;
    ino_t mSocketInode = 0;
    QList<KTVPipeSession*> mSessions;  // each holds a reference
    QList<std::shared_ptr<Queued>> mQueue;
};
