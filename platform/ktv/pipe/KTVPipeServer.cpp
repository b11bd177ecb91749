#include "KTVPipeServer.h"

#include "KTVPipeFrame.h"
#include "KTVPipeNamedConduit.h"
#include "KTVPipePacket.h"
#include "KTVPipeSession.h"

#include <QLocalServer>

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

// Enough for every client a desktop runs; beyond it connections wait in the
// listen queue instead of exhausting descriptors.
const int kMaxSessions = 512;
// Frames taken from one connection per poll, so one busy client cannot
// starve the others.
const int kMaxFramesPerPoll = 32;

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

class KTVPipeServer::Listener : public QLocalServer {
public:
    explicit Listener(KTVPipeServer* server) : mServer(server) {}

protected:
    void incomingConnection(quintptr socketDescriptor) override { mServer->adopt(static_cast<int>(socketDescriptor)); }

private:
    KTVPipeServer* mServer;
};

struct KTVPipeServer::Queued {
    KTVPipeSession* session;  // holds a reference
    std::shared_ptr<KTVPipeSession::Pending> pending;
};

KTVPipeServer::KTVPipeServer() {}

KTVPipeServer::KTVPipeServer(const QString& prefix, int) : mPrefix(prefix)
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
    if (native.size() >= static_cast<int>(sizeof(sockaddr_un{}.sun_path))) {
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
    bool ok = false;
    struct stat st;
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISSOCK(st.st_mode) && socketIsServed(native)) {
            mError = QStringLiteral("the pipe %1 is served by another process").arg(path);
            ::close(lock);
            return false;
        }
        ::unlink(native.constData());  // left by a server that died
    }
    mListener = new Listener(this);
    mListener->setMaxPendingConnections(kMaxSessions);
    if (mListener->listen(path)) {
        ::chmod(native.constData(), 0600);
        if (::stat(native.constData(), &st) == 0) {
            mSocketDevice = st.st_dev;
            mSocketInode = st.st_ino;
        }
        mSocketPath = path;
        ok = true;
    } else {
        mError = mListener->errorString();
        delete mListener;
        mListener = nullptr;
    }
    ::close(lock);
    return ok;
}

void KTVPipeServer::terminate()
{
    if (mListener) {
        mListener->close();
        delete mListener;
        mListener = nullptr;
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
    if (mSessions.size() >= kMaxSessions) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    mSessions.append(new KTVPipeSession(mConduit, credentials.pid, fd));
}

void KTVPipeServer::acceptPending()
{
    for (int i = 0; mListener && mListener->isListening() && i < 64 && mSessions.size() < kMaxSessions; ++i) {
        bool timedOut = false;
        mListener->waitForNewConnection(0, &timedOut);
        if (timedOut) break;
    }
}

void KTVPipeServer::poll()
{
    if (mTerminated) return;
    acceptPending();
    QList<KTVPipeSession*> sessions = mSessions;
    for (KTVPipeSession* session : sessions) session->retain();
    for (KTVPipeSession* session : sessions) {
        QList<KTVPipeFrame*> frames;
        KTVPipeSession::ReadResult result = session->readAvailable(frames, kMaxFramesPerPoll);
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
        } else if (result == KTVPipeSession::ReadClosed || session->stalled()) {
            session->close();
        }
    }
    for (KTVPipeSession* session : sessions) session->release();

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
    dropClosedSessions();
}

void KTVPipeServer::dropClosedSessions()
{
    for (int i = mSessions.size() - 1; i >= 0; --i) {
        if (!mSessions.at(i)->isConnected()) mSessions.takeAt(i)->release();
    }
}

bool KTVPipeServer::waitForActivity(int milliseconds)
{
    std::vector<pollfd> fds;
    if (mListener && mListener->isListening())
        fds.push_back(pollfd{static_cast<int>(mListener->socketDescriptor()), POLLIN, 0});
    for (KTVPipeSession* session : mSessions) {
        if (!session->isConnected()) return true;
        if (session->mReader.room() == 0) return true;  // a frame waits to be cut
        short events = POLLIN;
        if (!session->mOutput.isEmpty()) events |= POLLOUT;
        fds.push_back(pollfd{session->mFd, events, 0});
    }
    if (!mQueue.isEmpty()) return true;
    if (fds.empty()) {
        if (milliseconds > 0) ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
        return false;
    }
    int ready = ::poll(fds.data(), fds.size(), milliseconds);
    return ready > 0;
}

int KTVPipeServer::sessionCount() const
{
    return mSessions.size();
}
