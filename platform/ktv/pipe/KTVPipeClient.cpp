/*
 * Talks to the pipe server over a Unix stream socket: connectTo finds and checks a server, then
 * send writes one request frame and reads until the frame with the same id arrives. The descriptor
 * and the frame reader belong to one connection and are reset together, while request ids run on
 * from one connection to the next. Calls block the calling thread.
 */
#include "KTVPipeClient.h"

#include "KTVPipeNamedConduit.h"
#include "KTVPipePacket.h"

#include <QElapsedTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// What a client that the server turned away as full is told.
QString busyText()
{
    return QStringLiteral("server busy: it serves as many clients as it may");
}

}  // namespace

KTVPipeClient::KTVPipeClient() = default;

KTVPipeClient::~KTVPipeClient()
{
    disconnect();
}

void KTVPipeClient::disconnect()
{
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    // Bytes left from the old connection would otherwise be read as the start of the next server's
    // first frame, and a reader that had turned Malformed would stay so.
    mReader = KTVPipeFrameReader();
}

KTVPipeClient::Result KTVPipeClient::connectTo(const QString& prefix)
{
    disconnect();
    const QStringList folders = KTVPipeNamedConduit::socketFolders();
    if (folders.isEmpty()) {
        // Called for its error text: with no folder to try, the loop below would leave mError as
        // it was.
        KTVPipeNamedConduit::socketFolder(false, &mError);
        return NoServer;
    }
    Result result = NoServer;
    for (const QString& folder : folders) {
        result = connectToSocket(folder + QLatin1Char('/') + KTVPipeNamedConduit::socketName(prefix));
        // Only NoServer moves on to the next folder, so a dead or foreign socket in the first does
        // not hide a server in the second.
        if (result != NoServer) break;
    }
    return result;
}

KTVPipeClient::Result KTVPipeClient::connectToSocket(const QString& socketPath)
{
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    // The path needs room for its ending zero, which the zeroed address supplies. With the 108
    // bytes of sun_path on Linux, 107 bytes fit and 108 are refused.
    if (path.size() >= static_cast<int>(sizeof address.sun_path)) {
        mError = QStringLiteral("socket path too long");
        return NoServer;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // Close-on-exec keeps programs started by this process from inheriting the connection and
    // holding it open.
    mFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mFd < 0) {
        mError = QString::fromLocal8Bit(strerror(errno));
        return Failed;
    }
    if (::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        mError = QStringLiteral("nobody serves %1").arg(QString::fromLocal8Bit(path));
        disconnect();
        return NoServer;
    }
    // Only a server of our own user id gets our requests.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(mFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::geteuid()) {
        mError = QStringLiteral("the pipe is served by another user");
        disconnect();
        return NoServer;
    }
    return Answered;
}

bool KTVPipeClient::sendRaw(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        // A stream socket may take part of the data: if 600 of 1000 bytes go, the loop sends the
        // other 400. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE,
        // which would end the process by default.
        ssize_t sent = ::send(mFd, data, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        left -= static_cast<size_t>(sent);
    }
    return true;
}

bool KTVPipeClient::refusedAsBusy()
{
    char buffer[4096];
    for (;;) {
        // Takes what has already arrived and does not wait. End of stream, an error and an empty
        // socket all end the loop.
        ssize_t got = ::recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        mReader.append(buffer, static_cast<size_t>(got));
    }
    KTVPipeFrame frame;
    while (mReader.next(frame) == KTVPipeFrameReader::Complete) {
        if (frame.kind == KTVPipeWire::Busy) {
            mError = busyText();
            return true;
        }
    }
    return false;
}

KTVPipeClient::Result KTVPipeClient::send(const KTVPipePacket& request, KTVPipePacket& response, int& status,
                                          int timeoutMs)
{
    if (mFd < 0) return NoServer;
    const quint32 id = mNextId++;
    QByteArray frame = KTVPipeFrame::encode(KTVPipeWire::Request, id, 0, request);
    if (frame.isEmpty()) {
        mError = QStringLiteral("the request is larger than a frame may be");
        return Failed;
    }
    if (!sendRaw(frame)) {
        if (refusedAsBusy()) return Busy;
        mError = QStringLiteral("the server closed the connection");
        return Closed;
    }
    QElapsedTimer clock;
    clock.start();
    char buffer[64 * 1024];
    for (;;) {
        KTVPipeFrame answer;
        // Frames already buffered are taken before polling, because poll does not wake for bytes
        // that were read earlier.
        KTVPipeFrameReader::Result r = mReader.next(answer);
        if (r == KTVPipeFrameReader::Malformed) {
            mError = QStringLiteral("malformed answer: %1").arg(mReader.error());
            return Failed;
        }
        if (r == KTVPipeFrameReader::Complete) {
            if (answer.kind == KTVPipeWire::Busy) {
                mError = busyText();
                return Busy;
            }
            // An answer to an earlier request that timed out can still arrive. If request 5 timed
            // out and 6 is waiting, answer 5 is dropped here and the reader is asked again.
            if (answer.kind != KTVPipeWire::Response || answer.id != id) continue;
            response.updateAttributes(answer.packet->attributes());
            status = answer.status;
            return Answered;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            // The wait is worked out anew on each pass, so interruptions and partial frames do not
            // extend it: of 500 ms with 200 gone, poll gets 300.
            qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0) {
                mError = QStringLiteral("no answer in time");
                return TimedOut;
            }
            wait = static_cast<int>(left);
        }
        pollfd pfd{mFd, POLLIN, 0};
        int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;  // the deadline is checked above
        // Also reached when poll reports a hangup or an error; recv then returns zero or fails,
        // which ends the wait as Closed.
        ssize_t got = ::recv(mFd, buffer, sizeof buffer, 0);
        if (got > 0) {
            mReader.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        mError = QStringLiteral("the server closed the connection without an answer");
        return Closed;
    }
}
