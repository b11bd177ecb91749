#pragma once

#include "KTVPipeBase.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <sys/types.h>

class KTVPipeConduit;
class KTVPipeNamedConduit;
class KTVPipeSession;

// Serves the named pipe of one prefix. Each call of poll() accepts the
// clients that connected, reads the connections that have data, hands every
// complete request to its facility on the calling thread and writes the
// answers. poll() may be entered again from a handler (nested event loops);
// each request is handed on once.
//
// Only peers of the server's own user id are served. A second server on a
// prefix that is being served fails (hasTerminated() at once) and leaves the
// first in place; a socket left by a server that died is taken over.
//
// Connections are accepted as they come, up to a session cap. A connection
// with no request waiting for its answer that sends nothing for 10 s is
// closed; at the cap the connection of that kind that has been quiet the
// longest makes room for a new client, and when every connection has a
// request waiting the new client gets a busy frame and is closed.
class KTV_EXPORT KTVPipeServer {
public:
    // No named pipe: in-process sessions only.
    KTVPipeServer();
    // The named pipe of 'prefix', serving at most 'instances' clients at once
    // (-1: the default cap of 512).
    KTVPipeServer(const QString& prefix, int instances);
    ~KTVPipeServer();
    KTVPipeServer(const KTVPipeServer&) = delete;
    KTVPipeServer& operator=(const KTVPipeServer&) = delete;

    void poll();
    bool hasTerminated() const { return mTerminated; }
    // Ends serving: the pipe is closed and its socket removed.
    void terminate();

    // From now on, socket notifiers on the calling thread's Qt event loop
    // call 'poller' (empty: poll()) as soon as a client connects or sends,
    // besides the caller's own polls; they fire inside nested event loops
    // too. Without an event dispatcher on this thread nothing changes.
    void pollOnActivity(const std::function<void()>& poller = nullptr);

    // Called from poll() for a client whose connection closed (it went away,
    // or was dropped) while requests of it still wait for their answer; the
    // session is valid during the call.
    void setClientGoneHandler(const std::function<void(KTVPipeSession*)>& handler) { mClientGone = handler; }

    // Waits up to 'milliseconds' until a client connects or sends something
    // (the alertable pause of a loop without an event dispatcher). True when
    // there is something for poll().
    bool waitForActivity(int milliseconds);

    QString prefix() const { return mPrefix; }
    QString socketPath() const { return mSocketPath; }
    QString errorString() const { return mError; }
    int sessionCount() const;
    int maxSessions() const { return mMaxSessions; }
    KTVPipeNamedConduit* conduit() const { return mConduit; }

    // The conduit of the named pipe that served a request last (null when no
    // server has); parent of in-process conduits opened outside a dispatch.
    static KTVPipeConduit* lastActiveConduit();

private:
    class Events;
    struct Queued;
    bool listenOn(const QString& prefix);
    void adopt(int fd);
    bool makeRoom();
    void acceptPending();
    void findReadySessions();
    void readReadySessions();
    void closeIdleSessions(qint64 now);
    void dropClosedSessions();
    void watch(KTVPipeSession* session);
    void pollSoon();

    QString mPrefix;
    bool mTerminated = false;
    QString mError;
    KTVPipeNamedConduit* mConduit = nullptr;
    int mListenFd = -1;
    bool mListenReady = false;
    bool mAcceptFailing = false;  // logged once until an accept works again
    bool mReadinessKnown = false;  // waitForActivity found the ready sockets
    int mMaxSessions = 512;
    QString mSocketPath;
    dev_t mSocketDevice = 0;
    ino_t mSocketInode = 0;
    qint64 mLastIdleCheckMs = 0;
    QList<KTVPipeSession*> mSessions;  // each holds a reference
    QList<std::shared_ptr<Queued>> mQueue;
    Events* mEvents = nullptr;  // the notifiers, when polling on activity
    std::function<void(KTVPipeSession*)> mClientGone;
};
