/*
 * Runs both kinds of session: an in-process one copies answers into the caller's packet, while one
 * with a descriptor cuts requests out of the byte stream and queues encoded answers for sending
 * without blocking. Dispatching and answering meet through the entries in mPending, so an answer
 * may come inside the handler or long after it. Closing ends the connection and wakes waiting
 * callers, but the object itself lives until its references are gone.
 */
#include "KTVPipeSession.h"

#include "KTVPipeConduit.h"
#include "KTVPipeFacility.h"
#include "KTVPipePacket.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

QList<KTVPipeSession*>& dispatchStack()
{
    static QList<KTVPipeSession*> stack;
    return stack;
}

// A half-sent frame is given this long to complete.
const qint64 kFrameDeadlineMs = 3000;
// A client that reads no answers is dropped before its output grows further.
const int kMaxOutput = 8 << 20;

}  // namespace

qint64 KTVPipeSession::clockMs()
{
    // Starts on the first call, so only differences between two readings mean anything.
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

// A negative fd makes the session in-process, and only then is the session under dispatch kept as
// its origin.
KTVPipeSession::KTVPipeSession(KTVPipeConduit* conduit, qint64 partnerPID, int fd)
    : mConduit(conduit), mPartnerPID(partnerPID), mInternal(fd < 0), mFd(fd), mLastActiveMs(clockMs())
{
    mConduit->retain();
    if (mInternal) {
        mOrigin = current();
        if (mOrigin) mOrigin->retain();
    }
}

KTVPipeSession::~KTVPipeSession()
{
    close();
    for (const auto& pending : mPending) pending->request->release();
    // The conduit is told while its reference is still held, because the release that follows may
    // be the last.
    mConduit->sessionGone(this);
    mConduit->release();
    if (mOrigin) mOrigin->release();
}

KTVPipeSession* KTVPipeSession::current()
{
    return dispatchStack().isEmpty() ? nullptr : dispatchStack().last();
}

int KTVPipeSession::pendingCount() const
{
    // In-process entries stay listed after their answer until send() removes them, so answered
    // ones are skipped.
    int count = 0;
    for (const auto& pending : mPending)
        if (!pending->answered) ++count;
    return count;
}

bool KTVPipeSession::isWaiting(const KTVPipePacket* request) const
{
    for (const auto& pending : mPending)
        if (pending->request == request && !pending->answered) return true;
    return false;
}

KTVSTATUS KTVPipeSession::dispatch(const std::shared_ptr<Pending>& pending)
{
    retain();  // a handler may drop the last outside reference
    mConduit->setLastActiveSession(this);
    KTVPipeFacility* facility = KTVPipeConduit::facilityNamed(pending->request->facility());
    KTVSTATUS status = KTVPipe::StatusFailed;
    if (facility) {
        dispatchStack().append(this);
        status = facility->dispatch(this, pending->request);
        dispatchStack().removeOne(this);
    } else {
        KTVPipePacket empty;
        // Going through respond() marks the entry answered, so send() does not start its event
        // loop, and a named client gets a failure frame.
        respond(pending->request, &empty, KTVPipe::StatusFailed);
    }
    release();
    return status;
}

KTVSTATUS KTVPipeSession::send(KTVPipePacket* request, KTVPipePacket* response)
{
    if (!isInternal() || !request) return KTVPipe::StatusFailed;
    // Shared ownership keeps the entry valid here even when it leaves mPending during the handler.
    auto pending = std::make_shared<Pending>();
    pending->request = request;
    request->retain();
    pending->response = response;
    mPending.append(pending);
    retain();
    dispatch(pending);
    // A handler that answered before returning needs no loop; without an application object there
    // is none to run.
    if (!pending->answered && QCoreApplication::instance()) {
        QEventLoop loop;
        pending->loop = &loop;
        loop.exec();
        // The loop lives on this stack frame, so the pointer is cleared before a later close()
        // could use it.
        pending->loop = nullptr;
    }
    // An entry is still unanswered here when close() ended the loop, and that counts as a failure.
    KTVSTATUS status = pending->answered ? pending->status : KTVPipe::StatusFailed;
    if (mPending.removeOne(pending)) pending->request->release();
    release();
    return status;
}

bool KTVPipeSession::respond(KTVPipePacket* request, KTVPipePacket* response, KTVSTATUS status)
{
    std::shared_ptr<Pending> pending;
    for (const auto& candidate : mPending) {
        // Skipping answered entries makes a second answer to the same request return false.
        if (candidate->request == request && !candidate->answered) {
            pending = candidate;
            break;
        }
    }
    if (!pending) return false;
    pending->answered = true;
    pending->status = status;
    if (mInternal) {
        // A handler may have filled the caller's own packet, which then needs no copy.
        if (pending->response && response && pending->response != response) {
            pending->response->updateAttributes(response->attributes());
        }
        if (pending->loop) pending->loop->quit();
        return true;
    }
    // The request's reference is dropped even if the client has gone, so a late answer still
    // cleans up.
    mPending.removeOne(pending);
    pending->request->release();
    if (mClosed) return false;
    mLastActiveMs = clockMs();
    KTVPipePacket empty;
    QByteArray frame = KTVPipeFrame::encode(KTVPipeWire::Response, pending->id, status, response ? *response : empty);
    if (frame.isEmpty())  // an answer too large for a frame fails instead
        frame = KTVPipeFrame::encode(KTVPipeWire::Response, pending->id, KTVPipe::StatusFailed, empty);
    mOutput.append(frame);
    // The limit counts the new frame before any of it is sent.
    if (mOutput.size() > kMaxOutput) {
        close();
        return false;
    }
    // Sends what the socket takes now; the rest stays in mOutput for a later flush.
    flush();
    return true;
}

KTVPipeSession::ReadResult KTVPipeSession::readAvailable(QList<KTVPipeFrame*>& frames, int maxFrames, bool* drained)
{
    *drained = false;
    if (mClosed || mFd < 0) return ReadClosed;
    ReadResult result = ReadNothing;
    bool empty = false;  // recv found nothing more
    char buffer[64 * 1024];
    for (;;) {
        size_t room = mReader.room();
        if (room == 0) break;  // a whole frame is in; cut it before reading on
        ssize_t got = ::recv(mFd, buffer, room < sizeof buffer ? room : sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            // Only the first bytes after an empty reader start the clock, so a client trickling
            // bytes cannot extend its deadline.
            if (mReader.pending() == 0) mFrameStartMs = clockMs();
            mLastActiveMs = clockMs();
            mReader.append(buffer, static_cast<size_t>(got));
            result = ReadSome;
            if (mReader.room() == 0) break;
            continue;
        }
        if (got == 0) {
            // Frames received before the end of the stream are still cut and handed over below.
            result = ReadClosed;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            result = ReadClosed;
        } else {
            empty = true;
        }
        break;
    }
    // Stopping at maxFrames leaves 'drained' false, since whole frames may remain in the reader.
    while (frames.size() < maxFrames) {
        auto* frame = new KTVPipeFrame;
        KTVPipeFrameReader::Result r = mReader.next(*frame);
        if (r == KTVPipeFrameReader::Complete && frame->kind == KTVPipeWire::Request) {
            frames.append(frame);
            // Leftover bytes belong to the next frame, whose deadline starts now.
            mFrameStartMs = mReader.pending() > 0 ? clockMs() : -1;
            continue;
        }
        delete frame;
        if (r == KTVPipeFrameReader::NeedMore) {
            *drained = empty;
            break;
        }
        return ReadMalformed;  // broken, or a response where requests belong
    }
    return result;
}

bool KTVPipeSession::stalled(qint64 now) const
{
    // The comparison is strict: a frame begun at 10000 is stalled at 13001, not at 13000.
    return mFrameStartMs >= 0 && mReader.pending() > 0 && now - mFrameStartMs > kFrameDeadlineMs;
}

// True means the session is still open, not that all output has gone.
bool KTVPipeSession::flush()
{
    while (!mOutput.isEmpty() && !mClosed && mFd >= 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error here instead of a SIGPIPE that would
        // end the process.
        ssize_t sent = ::send(mFd, mOutput.constData(), static_cast<size_t>(mOutput.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            mOutput.remove(0, static_cast<int>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        close();
        return false;
    }
    return !mClosed;
}

void KTVPipeSession::close()
{
    if (mClosed) return;
    mClosed = true;
    delete mNotifier;  // before its descriptor goes
    mNotifier = nullptr;
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    mOutput.clear();
    // Wakes each send() waiting in its event loop, which then returns a failure.
    for (const auto& pending : mPending)
        if (pending->loop) pending->loop->quit();
}

