#pragma once

#include "KTVPipeFacility.h"
#include "KTVPipePacket.h"
#include "KTVPipeSession.h"

#include <QList>
#include <QString>

#include <functional>

// A facility for the tests: Echo answers at once with the request's
// attributes and the partner PID; Later leaves the answer for the test;
// Nest runs a nested event loop until Release comes; Fail returns 1.
class TestFacility : public KTVPipeFacility {
    Q_OBJECT
public:
    explicit TestFacility(const QString& name = QStringLiteral("test"));
    ~TestFacility() override;
    QString facility() const override { return mName; }

    struct Call {
        QString code;
        qint64 partnerPID;
        int depth;  // handlers on the stack when it came
    };
    QList<Call> calls;
    QList<QPair<KTVPipeSession*, KTVPipePacket*>> later;  // references held
    int defaultCalls = 0;
    std::function<void()> onNest;

public slots:
    KTVSTATUS Echo(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS Later(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS Nest(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS Release(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS Fail(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    KTVSTATUS _default(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response) override;
    // A slot without the handler's signature: a request named after it must
    // not reach it.
    void Poke();

public:
    // Answers every Later request with "answer" = text.
    void answerLater(const QString& text);
    bool poked = false;

private:
    void record(const QString& code, KTVPipeSession* session);
    QString mName;
    int mDepth = 0;
    bool mReleased = false;
};
