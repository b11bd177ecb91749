#include "KTVPipeServer.h"

#include "KTVPipeFrame.h"
#include "KTVPipeNamedConduit.h"
#include "KTVPipePacket.h"
#include "KTVPipeSession.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Enough for every client a desktop runs, well below the descriptor limit.
const int kDefaultMaxSessions = 512;
// Frames taken from one connection per poll, so one busy client cannot
// starve the others.
const int kMaxFramesPerPoll = 32;
// Connections accepted per poll; the rest wait for the next one.
const int kMaxAcceptsPerPoll = 64;
// A connection with no request waiting that sends nothing this long is closed.
const qint64 kIdleLimitMs = 10000;

KTVPipeConduit* gLastActiveConduit = nullptr;

// True when a server accepts connections on the socket at 'path'.
bool socketIsServed(const QByteArray& path)
{
    sockaddr_un address{};
    if (path.size() >= static_cast<int>(sizeof address.sun_path)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    bool served = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return served;
}

}  // namespace

// The socket notifiers of a server that polls on activity. A notifier only
// marks its socket ready and asks for a poll through the event queue, so no
// notifier is deleted while it is being activated.
class KTVPipeServer::Events : public QObject {
public:
    Events(KTVPipeServer* server, const std::function<void()>& poller) : mServer(server), mPoller(poller) {}

    void requestPoll()
    {
        if (mPollRequested) return;
        mPollRequested = true;
        QMetaObject::invokeMethod(this, [this]() {
            mPollRequested = false;
            if (mPoller)
                mPoller();
            else
                mServer->poll();
        }, Qt::QueuedConnection);
    }

    QSocketNotifier* listener = nullptr;

private:
    KTVPipeServer* mServer;
    std::function<void()> mPoller;
    bool mPollRequested = false;
};

struct KTVPipeServer::Queued {
    KTVPipeSession* session;  // holds a reference
    std::shared_ptr<KTVPipeSession::Pending> pending;
};

KTVPipeServer::KTVPipeServer() {}

KTVPipeServer::KTVPipeServer(const QString& prefix, int instances)
    : mPrefix(prefix), mMaxSessions(instances > 0 ? instances : kDefaultMaxSessions)
{
    mConduit = new KTVPipeNamedConduit(prefix);
    if (!listenOn(prefix)) {
        mTerminated = true;
        KTVBase::logDebug(QStringLiteral("pipe server for prefix \"%1\" not started: %2").arg(prefix, mError));
    }
}

KTVPipeServer::~KTVPipeServer()
{
    terminate();
    for (const auto& queued : mQueue) queued->session->release();
    mQueue.clear();
    delete mEvents;
    if (gLastActiveConduit == mConduit) gLastActiveConduit = nullptr;
    if (mConduit) mConduit->release();
}

KTVPipeConduit* KTVPipeServer::lastActiveConduit()
{
    return gLastActiveConduit;
}

bool KTVPipeServer::listenOn(const QString& prefix)
{
    QString folder = KTVPipeNamedConduit::socketFolder(true, &mError);
    if (folder.isEmpty()) return false;
    const QString path = folder + QLatin1Char('/') + KTVPipeNamedConduit::socketName(prefix);
    const QByteArray native = path.toLocal8Bit();
    sockaddr_un address{};
    if (native.size() >= static_cast<int>(sizeof address.sun_path)) {
        mError = QStringLiteral("the socket path %1 is too long").arg(path);
        return false;
    }

    // Two servers starting at once must not both decide the socket is stale.
    const QByteArray lockPath = native + ".lock";
    int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        mError = QStringLiteral("cannot lock %1: %2").arg(QString::fromLocal8Bit(lockPath), QString::fromLocal8Bit(strerror(errno)));
        if (lock >= 0) ::close(lock);
        return false;
    }
    // A server that started while the usual folder was taken may still
    // serve this prefix from the other one.
    for (const QString& other : KTVPipeNamedConduit::socketFolders()) {
        const QString otherPath = other + QLatin1Char('/') + KTVPipeNamedConduit::socketName(prefix);
        if (other != folder && socketIsServed(otherPath.toLocal8Bit())) {
            mError = QStringLiteral("the pipe %1 is served by another process").arg(otherPath);
            ::close(lock);
            return false;
        }
    }
    struct stat st;
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISSOCK(st.st_mode) && socketIsServed(native)) {
            mError = QStringLiteral("the pipe %1 is served by another process").arg(path);
            ::close(lock);
            return false;
        }
        ::unlink(native.constData());  // left by a server that died
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // The folder is the user's alone; the socket's own mode says so as well
    // (before anyone may connect; the umask is the whole process's to set).
    if (bound) ::chmod(native.constData(), 0600);
    if (!bound || ::listen(fd, SOMAXCONN) != 0) {
        mError = QStringLiteral("cannot listen on %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        if (fd >= 0) ::close(fd);
        if (bound) ::unlink(native.constData());
        ::close(lock);
        return false;
    }
    if (::stat(native.constData(), &st) == 0) {
        mSocketDevice = st.st_dev;
        mSocketInode = st.st_ino;
    }
    mListenFd = fd;
    mListenReady = true;  // clients may have come between listen and the first poll
    mSocketPath = path;
    ::close(lock);
    return true;
}

void KTVPipeServer::pollOnActivity(const std::function<void()>& poller)
{
    if (mEvents || mTerminated || mListenFd < 0 || !QAbstractEventDispatcher::instance(QThread::currentThread()))
        return;
    mEvents = new Events(this, poller);
    mEvents->listener = new QSocketNotifier(mListenFd, QSocketNotifier::Read, mEvents);
    QObject::connect(mEvents->listener, &QSocketNotifier::activated, mEvents, [this]() {
        mEvents->listener->setEnabled(false);  // until poll() has accepted what waits
        mListenReady = true;
        mEvents->requestPoll();
    });
    for (KTVPipeSession* session : mSessions) watch(session);
    mEvents->requestPoll();
}

void KTVPipeServer::watch(KTVPipeSession* session)
{
    if (!mEvents || session->mFd < 0 || session->mNotifier) return;
    auto* notifier = new QSocketNotifier(session->mFd, QSocketNotifier::Read, mEvents);
    session->mNotifier = notifier;
    // The session outlives its notifier: closing it deletes the notifier.
    QObject::connect(notifier, &QSocketNotifier::activated, mEvents, [this, session]() {
        session->mNotifier->setEnabled(false);  // until poll() has read what waits
        session->mReadable = true;
        mEvents->requestPoll();
    });
}

void KTVPipeServer::pollSoon()
{
    if (mEvents) mEvents->requestPoll();
}

void KTVPipeServer::terminate()
{
    if (mEvents && mEvents->listener) {
        delete mEvents->listener;
        mEvents->listener = nullptr;
    }
    if (mListenFd >= 0) {
        ::close(mListenFd);
        mListenFd = -1;
        // Only our own socket: another server may have taken the name since.
        struct stat st;
        const QByteArray native = mSocketPath.toLocal8Bit();
        if (::lstat(native.constData(), &st) == 0 && st.st_dev == mSocketDevice && st.st_ino == mSocketInode)
            ::unlink(native.constData());
    }
    for (KTVPipeSession* session : mSessions) {
        session->close();
        session->release();
    }
    mSessions.clear();
    mTerminated = true;
}

bool KTVPipeServer::makeRoom()
{
    // The connection that has been quiet the longest among those with no
    // request waiting for its answer and nothing unread (a client just
    // accepted may have sent its request already). One with no frame half
    // sent goes first; else the quietest of those with a half-sent frame, so
    // that connections which send a byte and stop cannot fill the server up
    // until their frames' deadline either.
    KTVPipeSession* quietest = nullptr;
    KTVPipeSession* quietestHalfSent = nullptr;
    for (KTVPipeSession* session : mSessions) {
        if (!session->isConnected() || session->mReadable || session->pendingCount() > 0) continue;
        KTVPipeSession*& best = session->mReader.pending() > 0 ? quietestHalfSent : quietest;
        if (!best || session->mLastActiveMs < best->mLastActiveMs) best = session;
    }
    if (!quietest) quietest = quietestHalfSent;
    if (!quietest) return false;
    KTVBase::logDebug(QStringLiteral("pipe \"%1\": closed the quiet client %2 to make room for a new one")
                          .arg(mPrefix)
                          .arg(quietest->partnerPID()));
    quietest->close();
    return true;
}

void KTVPipeServer::adopt(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::geteuid()) {
        KTVBase::logDebug(QStringLiteral("pipe \"%1\": refused a client of user id %2")
                              .arg(mPrefix)
                              .arg(static_cast<long>(credentials.uid)));
        ::close(fd);
        return;
    }
    int open = 0;
    for (KTVPipeSession* session : mSessions) open += session->isConnected() ? 1 : 0;
    if (open >= mMaxSessions && !makeRoom()) {
        KTVBase::logDebug(QStringLiteral("pipe \"%1\": busy, refused client %2 (%3 clients wait for answers)")
                              .arg(mPrefix)
                              .arg(static_cast<long>(credentials.pid))
                              .arg(open));
        KTVPipePacket empty;
        const QByteArray busy = KTVPipeFrame::encode(KTVPipeWire::Busy, 0, KTVPipe::StatusFailed, empty);
        ssize_t sent = ::send(fd, busy.constData(), static_cast<size_t>(busy.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        (void)sent;
        // Unread bytes would make the client's read fail before it sees
        // the busy frame.
        char discard[4096];
        for (int i = 0; i < 16 && ::recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0; ++i) {
        }
        ::close(fd);
        return;
    }
    auto* session = new KTVPipeSession(mConduit, credentials.pid, fd);
    mSessions.append(session);
    watch(session);
    session->mReadable = true;  // the request may be in already
}

void KTVPipeServer::acceptPending()
{
    if (mListenFd < 0 || !mListenReady) return;
    mListenReady = false;
    for (int i = 0;; ++i) {
        if (i == kMaxAcceptsPerPoll) {
            mListenReady = true;
            break;
        }
        int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            adopt(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        // Out of descriptors, most likely: the client stays queued and the
        // next timer poll tries again, instead of a notifier that would
        // fire at once and keep firing.
        if (!mAcceptFailing)
            KTVBase::logDebug(QStringLiteral("pipe \"%1\": accept failed: %2").arg(mPrefix, QString::fromLocal8Bit(strerror(errno))));
        mAcceptFailing = true;
        mListenReady = true;
        return;
    }
    if (mListenReady) {
        pollSoon();  // more may wait
        return;
    }
    mAcceptFailing = false;
    if (mEvents && mEvents->listener) mEvents->listener->setEnabled(true);
}

void KTVPipeServer::findReadySessions()
{
    // Without notifiers nor a wait that found them: one look at every socket.
    if (mEvents || mReadinessKnown) {
        mReadinessKnown = false;
        return;
    }
    std::vector<pollfd> fds;
    fds.reserve(static_cast<size_t>(mSessions.size()) + 1);
    if (mListenFd >= 0) fds.push_back(pollfd{mListenFd, POLLIN, 0});
    for (KTVPipeSession* session : mSessions)
        if (session->mFd >= 0) fds.push_back(pollfd{session->mFd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 0) <= 0) return;
    size_t i = 0;
    if (mListenFd >= 0 && fds[i++].revents) mListenReady = true;
    for (KTVPipeSession* session : mSessions)
        if (session->mFd >= 0 && fds[i++].revents) session->mReadable = true;
}

void KTVPipeServer::readReadySessions()
{
    QList<KTVPipeSession*> ready;
    for (KTVPipeSession* session : mSessions) {
        if (session->mReadable && session->isConnected()) {
            session->mReadable = false;
            session->retain();
            ready.append(session);
        }
    }
    for (KTVPipeSession* session : ready) {
        QList<KTVPipeFrame*> frames;
        bool drained = false;
        KTVPipeSession::ReadResult result = session->readAvailable(frames, kMaxFramesPerPoll, &drained);
        for (KTVPipeFrame* frame : frames) {
            auto pending = std::make_shared<KTVPipeSession::Pending>();
            pending->request = frame->takePacket();
            pending->id = frame->id;
            session->mPending.append(pending);
            session->retain();
            mQueue.append(std::make_shared<Queued>(Queued{session, pending}));
            delete frame;
        }
        if (result == KTVPipeSession::ReadMalformed) {
            KTVBase::logDebug(QStringLiteral("pipe \"%1\": dropped client %2: %3")
                                  .arg(mPrefix)
                                  .arg(session->partnerPID())
                                  .arg(session->mReader.error()));
            session->close();
        } else if (result == KTVPipeSession::ReadClosed) {
            session->close();
        } else if (!drained) {
            session->mReadable = true;  // frames or bytes left for the next poll
            pollSoon();
        } else if (session->mNotifier) {
            session->mNotifier->setEnabled(true);
        }
    }
    for (KTVPipeSession* session : ready) session->release();
}

void KTVPipeServer::closeIdleSessions(qint64 now)
{
    for (KTVPipeSession* session : mSessions) {
        if (!session->isConnected()) continue;
        if (session->stalled(now)) {
            KTVBase::logDebug(QStringLiteral("pipe \"%1\": dropped client %2: a frame was not sent whole in time")
                                  .arg(mPrefix)
                                  .arg(session->partnerPID()));
            session->close();
        } else if (session->pendingCount() == 0 && session->mReader.pending() == 0 &&
                   now - session->mLastActiveMs > kIdleLimitMs) {
            KTVBase::logDebug(QStringLiteral("pipe \"%1\": closed client %2, idle for %3 s")
                                  .arg(mPrefix)
                                  .arg(session->partnerPID())
                                  .arg((now - session->mLastActiveMs) / 1000));
            session->close();
        }
    }
}

void KTVPipeServer::poll()
{
    if (mTerminated) return;
    findReadySessions();
    acceptPending();
    readReadySessions();

    while (!mQueue.isEmpty() && !mTerminated) {
        std::shared_ptr<Queued> queued = mQueue.takeFirst();
        if (queued->session->isConnected()) {
            gLastActiveConduit = mConduit;
            queued->session->dispatch(queued->pending);
        }
        queued->session->release();
    }
    if (mTerminated) return;
    for (KTVPipeSession* session : mSessions) session->flush();
    // Deadlines are looked at a few times a second, not at every poll.
    const qint64 now = KTVPipeSession::clockMs();
    if (now - mLastIdleCheckMs >= 250) {
        mLastIdleCheckMs = now;
        closeIdleSessions(now);
    }
    dropClosedSessions();
}

void KTVPipeServer::dropClosedSessions()
{
    QList<KTVPipeSession*> gone;
    for (int i = mSessions.size() - 1; i >= 0; --i) {
        if (!mSessions.at(i)->isConnected()) gone.append(mSessions.takeAt(i));
    }
    for (KTVPipeSession* session : gone) {
        if (mClientGone && session->pendingCount() > 0) mClientGone(session);
        session->release();
    }
}

bool KTVPipeServer::waitForActivity(int milliseconds)
{
    // While accepting fails the queued client keeps the socket readable:
    // the wait runs its time, and the next poll tries again.
    const bool listen = mListenFd >= 0 && !mAcceptFailing;
    if (!mQueue.isEmpty() || (listen && mListenReady)) return true;
    std::vector<pollfd> fds;
    if (listen) fds.push_back(pollfd{mListenFd, POLLIN, 0});
    for (KTVPipeSession* session : mSessions) {
        if (!session->isConnected() || session->mReadable) return true;
        short events = POLLIN;
        if (session->hasOutput()) events |= POLLOUT;
        fds.push_back(pollfd{session->mFd, events, 0});
    }
    if (fds.empty()) {
        if (milliseconds > 0) ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
        return false;
    }
    int ready = ::poll(fds.data(), fds.size(), milliseconds);
    if (ready < 0) return false;
    size_t i = 0;
    if (listen && fds[i++].revents) mListenReady = true;
    for (KTVPipeSession* session : mSessions)
        if ((fds[i++].revents & ~POLLOUT) != 0) session->mReadable = true;
    mReadinessKnown = true;
    return ready > 0;
}

int KTVPipeServer::sessionCount() const
{
    return mSessions.size();
}
