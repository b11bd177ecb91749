/*
 * Gives the tests a facility whose handlers answer at once, park the request for answerLater(), or
 * hold the caller in a nested event loop until another request sets mReleased. The handlers log
 * themselves before doing anything else, so a test can check which requests arrived and how deeply
 * they were nested.
 */
#include "TestFacility.h"

#include <QEventLoop>
#include <QTimer>

TestFacility::TestFacility(const QString& name) : mName(name) {}

TestFacility::~TestFacility()
{
    // Drops the references of requests that a test never answered.
    for (auto& entry : later) {
        entry.second->release();
        entry.first->release();
    }
}

void TestFacility::record(const QString& code, KTVPipeSession* session)
{
    calls.append(Call{code, session->partnerPID(), mDepth});
}

KTVSTATUS TestFacility::Echo(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response)
{
    record(QStringLiteral("Echo"), session);
    response->updateAttributes(request->attributes());
    response->setAttribute(QStringLiteral("pid"), static_cast<long long>(session->partnerPID()));
    return KTVPipe::StatusAnswered;
}

KTVSTATUS TestFacility::Later(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket*)
{
    record(QStringLiteral("Later"), session);
    // Both references keep the entry usable after the handler returns and even after the client
    // disconnects.
    session->retain();
    request->retain();
    later.append(qMakePair(session, request));
    return KTVPipe::StatusPending;
}

KTVSTATUS TestFacility::Nest(KTVPipeSession* session, KTVPipePacket*, KTVPipePacket* response)
{
    record(QStringLiteral("Nest"), session);
    // Raised after record(), so an outermost Nest logs depth 0 and a request arriving during it
    // logs 1.
    ++mDepth;
    // Clears what an earlier Release left behind, which would end this loop at the first check.
    mReleased = false;
    if (onNest) onNest();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&]() {
        if (mReleased) loop.quit();
    });
    check.start(5);
    // Ends the wait after 20 seconds if no Release comes; "released" is then 0.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    --mDepth;
    response->setAttribute(QStringLiteral("released"), mReleased ? 1 : 0);
    return KTVPipe::StatusAnswered;
}

KTVSTATUS TestFacility::Release(KTVPipeSession* session, KTVPipePacket*, KTVPipePacket*)
{
    record(QStringLiteral("Release"), session);
    mReleased = true;
    return KTVPipe::StatusAnswered;
}

KTVSTATUS TestFacility::Fail(KTVPipeSession* session, KTVPipePacket*, KTVPipePacket* response)
{
    record(QStringLiteral("Fail"), session);
    response->setAttribute(QStringLiteral("why"), QStringLiteral("asked to fail"));
    return KTVPipe::StatusFailed;
}

KTVSTATUS TestFacility::_default(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response)
{
    record(QStringLiteral("_default"), session);
    ++defaultCalls;
    response->setAttribute(QStringLiteral("code"), request->code());
    return KTVPipe::StatusAnswered;
}

void TestFacility::Poke()
{
    poked = true;
}

void TestFacility::answerLater(const QString& text)
{
    for (auto& entry : later) {
        KTVPipePacket answer;
        answer.setAttribute(QStringLiteral("answer"), text);
        // The result is ignored, so entries whose client has gone are released too.
        KTVPipeFacility::sendResponse(entry.first, entry.second, &answer);
        entry.second->release();
        entry.first->release();
    }
    later.clear();
}
