// "ktv.BriselSignOnDialog" end to end: ktvsend asks this process's dialog
// server (its own named pipe and poll timer), which runs the linked
// sign-in library against the local account service.
#include "KTVNestedLoopGuard.h"
#include "KTVPipeClient.h"
#include "KTVPipeFrame.h"
#include "KTVPipePacket.h"
#include "KTVQtApplication.h"
#include "KTVUIDialog.h"
#include "SignInTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QPointer>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebView>

#include <memory>

#include <poll.h>
#include <sys/socket.h>

using namespace signintest;

namespace {

QString gPrefix;

QList<QWidget*> signInWindows()
{
    QList<QWidget*> windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !qobject_cast<KTVUIDialog*>(top) && top->findChild<QWebView*>()) windows << top;
    }
    return windows;
}

QWidget* signInWindow()
{
    const QList<QWidget*> windows = signInWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

QStringList gMessages;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    gMessages.append(text);
}

// The server's log lines while it lives.
struct MessageCapture {
    MessageCapture()
    {
        gMessages.clear();
        previous = qInstallMessageHandler(captureMessages);
    }
    ~MessageCapture() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

QString goneLine(qint64 pid)
{
    return QStringLiteral("client %1 went away: closing its dialog ktv.BriselSignOnDialog").arg(pid);
}

class SignOnTest : public AccountServiceTest
{
protected:
    // ktvsend with the sign-in request, started without waiting.
    std::unique_ptr<QProcess> startSignIn(const QStringList& attributes)
    {
        auto client = std::make_unique<QProcess>();
        client->start(ktvsendPath(), QStringList{gPrefix, QStringLiteral("ktv.BriselSignOnDialog")} + attributes);
        EXPECT_TRUE(client->waitForStarted());
        return client;
    }
    QStringList finish(QProcess* client)
    {
        EXPECT_TRUE(spinUntil([&]() { return client->state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(client->exitCode(), 0) << client->readAllStandardError().toStdString();
        return QString::fromUtf8(client->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

};

TEST_F(SignOnTest, SignsInAndAnswersTheKivoGuidWithStatusZero)
{
    PageFiller filler;
    QStringList titles;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (QWidget* w = signInWindow()) {
            if (!titles.contains(w->windowTitle())) titles << w->windowTitle();
        }
    });
    watch.start(10);
    auto client = startSignIn({QStringLiteral("product_id=PL-7"), QStringLiteral("serial_no=SN 12+3"),
                               QStringLiteral("locale=de")});
    const QStringList out = finish(client.get());
    EXPECT_EQ(out, (QStringList{"status=0", QStringLiteral("bz_status_code=0"),
                                QStringLiteral("kivo_user_id=") + QLatin1String(AccountService::kGuid)}));
    // The request's product and serial number reached the service; the
    // window's title came from the request's locale.
    const auto requests = mService->log(QStringLiteral("RequestToken"));
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject extras = requests[0].value(QStringLiteral("extras")).toObject();
    EXPECT_EQ(extras.value(QStringLiteral("x_oauth_tsrn_product_line_code")).toString(), QStringLiteral("PL-7"));
    EXPECT_EQ(extras.value(QStringLiteral("x_oauth_tsrn_serial_number")).toString(), QStringLiteral("SN 12+3"));
    EXPECT_EQ(titles, QStringList{QStringLiteral("Tessarin-Konto")});
    EXPECT_EQ(filler.pagesFilled(), 1);
}

TEST_F(SignOnTest, TheWindowClosedByTheUserAnswersNineWhileOtherRequestsAreServed)
{
    // The temporary credentials take a while: the window stays open. The
    // sign-in's own event loop runs above this test's code from now on, so
    // the steps run from a timer: once the window shows, a second client
    // asks for a message box, which is answered; then the user closes the
    // sign-in window.
    mService->control({{QStringLiteral("RequestToken"), QJsonObject{{QStringLiteral("delay"), 3}}}});
    std::unique_ptr<QProcess> second;
    QByteArray secondOut;
    bool signInOpenMeanwhile = false;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&]() {
        QWidget* window = signInWindow();
        if (!second) {
            if (!window) return;
            second = std::make_unique<QProcess>();
            second->start(ktvsendPath(), {gPrefix, QStringLiteral("ktv.MessageBox"), QStringLiteral("title=Meanwhile")});
            return;
        }
        if (second->state() != QProcess::NotRunning) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (qobject_cast<KTVUIDialog*>(top) && top->isVisible())
                    top->findChild<QPushButton*>(QStringLiteral("button0"))->click();
            }
            return;
        }
        steps.stop();
        secondOut = second->readAllStandardOutput();
        signInOpenMeanwhile = window != nullptr;
        if (window) window->close();
    });
    steps.start(10);
    auto client = startSignIn({QStringLiteral("product_id=PL-7")});
    EXPECT_EQ(finish(client.get()), (QStringList{"status=0", "bz_status_code=9", "kivo_user_id="}));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(secondOut.contains("selected_button=1\n")) << secondOut.toStdString();
    EXPECT_TRUE(signInOpenMeanwhile) << "the message box was answered while the sign-in window was open";
}

TEST_F(SignOnTest, ASignInWhoseClientWentAwayEndsAsByItsCloseBox)
{
    // The sign-in page waits for the user. Its client is killed once the
    // window shows; the steps run from a timer, since the sign-in's event
    // loops run above this test's code. A window still open long after the
    // kill is closed here, so that a failure does not hang the test.
    MessageCapture capture;
    auto client = startSignIn({QStringLiteral("product_id=PL-7")});
    const qint64 pid = client->processId();
    QPointer<QWidget> window;
    QElapsedTimer sinceKill;
    bool leftOpen = false;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&]() {
        if (!window) {
            window = signInWindow();
            if (window) {
                client->kill();
                sinceKill.start();
            }
        } else if (window->isVisible() && sinceKill.elapsed() > 20000) {
            leftOpen = true;
            window->close();
        }
    });
    steps.start(10);
    EXPECT_TRUE(spinUntil([&]() { return sinceKill.isValid() && client->state() == QProcess::NotRunning; }, 30000));
    // The wait above resumes only once the sign-in has ended.
    EXPECT_TRUE(spinUntil([&]() { return gMessages.contains(QStringLiteral("KTVQtFacility::BriselSignOnDialog ended: bz_status_code=9")); }, 30000))
        << gMessages.join(QLatin1Char('\n')).toStdString();
    steps.stop();
    EXPECT_FALSE(leftOpen) << "the sign-in window stayed open after its client went away";
    EXPECT_EQ(signInWindow(), nullptr);
    EXPECT_EQ(gMessages.count(goneLine(pid)), 1) << gMessages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(runKtvsend({gPrefix, QStringLiteral("ktv.X")}).out, QByteArray("status=1\n"));
}

TEST_F(SignOnTest, NestedSignInsOfTwoClientsOnlyTheDepartedClientsWindowCloses)
{
    // The second client's sign-in runs inside the first one's event loop.
    // The first client is killed: its window closes while the second one's
    // stays open, and the second sign-in goes on until its user closes it.
    MessageCapture capture;
    auto first = startSignIn({QStringLiteral("product_id=PL-1")});
    const qint64 firstPid = first->processId();
    std::unique_ptr<QProcess> second;
    QPointer<QWidget> firstWindow, secondWindow;
    bool secondOpenAfterFirstClosed = false;
    bool secondRunningAfterFirstClosed = false;
    bool leftOpen = false;
    QElapsedTimer sinceKill;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&]() {
        if (!firstWindow) {
            if ((firstWindow = signInWindow())) second = startSignIn({QStringLiteral("product_id=PL-2")});
            return;
        }
        if (!secondWindow) {
            for (QWidget* window : signInWindows())
                if (window != firstWindow) secondWindow = window;
            if (secondWindow) {
                first->kill();
                sinceKill.start();
            }
            return;
        }
        if (firstWindow && firstWindow->isVisible()) {
            if (sinceKill.elapsed() > 20000) {
                leftOpen = true;
                firstWindow->close();
            }
            return;
        }
        steps.stop();
        secondOpenAfterFirstClosed = secondWindow->isVisible();
        secondRunningAfterFirstClosed = second->state() == QProcess::Running;
        secondWindow->close();  // by its user
    });
    steps.start(10);
    EXPECT_TRUE(spinUntil([&]() { return second && second->state() == QProcess::NotRunning; }, 60000));
    ASSERT_TRUE(second);
    EXPECT_EQ(finish(second.get()), (QStringList{"status=0", "bz_status_code=9", "kivo_user_id="}));
    EXPECT_FALSE(leftOpen) << "the departed client's sign-in window stayed open";
    EXPECT_TRUE(secondOpenAfterFirstClosed) << "the other client's sign-in window closed too";
    EXPECT_TRUE(secondRunningAfterFirstClosed);
    EXPECT_EQ(gMessages.count(goneLine(firstPid)), 1) << gMessages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(gMessages.filter(QStringLiteral("went away")).size(), 1);
    EXPECT_EQ(gMessages.count(QStringLiteral("KTVQtFacility::BriselSignOnDialog ended: bz_status_code=9")), 2);
    EXPECT_EQ(signInWindow(), nullptr);
}

// Sign-ins pipelined on one connection of a ktvhost: each waits in the
// sign-in's event loops, where the next one is served. Past the shared
// nesting depth they are answered with status 1 at once, and a second burst
// adds no threads.
class PipelinedSignOnTest : public AccountServiceTest
{
protected:
    void TearDown() override
    {
        if (mHost.state() != QProcess::NotRunning) {
            mHost.kill();
            mHost.waitForFinished(10000);
        }
    }
    bool startHost(const QString& prefix)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KTV_LOG_FILE"), mLogFolder.path() + QStringLiteral("/ktv.log"));
        mHost.setProcessEnvironment(environment);
        mHost.start(QStringLiteral(KTV_TEST_KTVHOST), {prefix});
        if (!mHost.waitForStarted(10000)) return false;
        return spinUntil([&]() { return runKtvsend({prefix, QStringLiteral("x.y")}).exitCode == 0; }, 60000);
    }
    int hostThreads()
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(mHost.processId()));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
        return -1;
    }
    // Sends 'count' sign-in requests at once on one connection and collects
    // the answers that come within 'limitMs' or until 'expected' came.
    QList<qint32> burst(KTVPipeClient& client, int count, int expected, int limitMs)
    {
        QByteArray frames;
        for (int i = 0; i < count; ++i) {
            KTVPipePacket request(QStringLiteral("ktv.BriselSignOnDialog"), nullptr, KTVPipe::Synchronous);
            request.setAttribute(QStringLiteral("product_id"), QStringLiteral("PL-%1").arg(i), false);
            frames += KTVPipeFrame::encode(KTVPipeWire::Request, static_cast<quint32>(mNextId++), 0, request);
        }
        EXPECT_TRUE(client.sendRaw(frames));
        QList<qint32> statuses;
        QElapsedTimer clock;
        clock.start();
        while (statuses.size() < expected && clock.elapsed() < limitMs) {
            pollfd readable{client.descriptor(), POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0) continue;
            char bytes[65536];
            const ssize_t got = ::recv(client.descriptor(), bytes, sizeof bytes, 0);
            if (got <= 0) break;
            mReader.append(bytes, static_cast<size_t>(got));
            KTVPipeFrame frame;
            while (mReader.next(frame) == KTVPipeFrameReader::Complete) statuses.append(frame.status);
        }
        return statuses;
    }

    QTemporaryDir mLogFolder;
    QProcess mHost;
    KTVPipeFrameReader mReader;
    int mNextId = 1;
};

TEST_F(PipelinedSignOnTest, SignInsBeyondTheNestingDepthAreAnsweredOneAtOnce)
{
    const QString prefix = QStringLiteral("pipelined-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(startHost(prefix));
    KTVPipeClient first;
    ASSERT_EQ(first.connectTo(prefix), KTVPipeClient::Answered);
    const int depth = KTVNestedLoopGuard::kMaxDepth;
    // Every sign-in waits on its page for the user; those beyond the depth
    // are refused.
    const QList<qint32> refused = burst(first, depth + 8, 8, 60000);
    EXPECT_EQ(refused, QVector<qint32>(8, 1).toList());
    const int threads = hostThreads();
    ASSERT_GT(threads, 0);

    KTVPipeClient second;
    ASSERT_EQ(second.connectTo(prefix), KTVPipeClient::Answered);
    EXPECT_EQ(burst(second, 40, 40, 60000), QVector<qint32>(40, 1).toList());
    // The open sign-ins may still start a thread or two of their own while
    // their pages load; 40 more running sign-ins would add dozens.
    EXPECT_LT(hostThreads(), threads + 10);
    // Other clients are still served; the waiting sign-ins are not answered.
    EXPECT_EQ(runKtvsend({prefix, QStringLiteral("ktv.Unknown")}).out, QByteArray("status=1\n"));
    EXPECT_TRUE(burst(first, 0, 1, 300).isEmpty());
    EXPECT_EQ(mHost.state(), QProcess::Running);
}

// The sign-in of a ktvhost whose client is killed while its window is open.
class HostSignOnTest : public PipelinedSignOnTest
{
};

TEST_F(HostSignOnTest, ASignInWhoseClientWentAwayEndsAndTheHostServesOthers)
{
    const QString prefix = QStringLiteral("signin-gone-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(startHost(prefix));
    auto log = [&]() {
        QFile file(mLogFolder.path() + QStringLiteral("/ktv.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QProcess client;
    client.start(ktvsendPath(), {prefix, QStringLiteral("ktv.BriselSignOnDialog"), QStringLiteral("product_id=PL-7")});
    ASSERT_TRUE(client.waitForStarted());
    const QByteArray pid = QByteArray::number(client.processId());
    // The sign-in asks the service for its token from the window's event loop.
    ASSERT_TRUE(spinUntil([&]() { return !mService->log(QStringLiteral("RequestToken")).isEmpty(); }, 30000));
    client.kill();
    client.waitForFinished();
    EXPECT_TRUE(spinUntil([&]() {
        const QByteArray text = log();
        const int gone = text.indexOf("client " + pid + " went away: closing its dialog ktv.BriselSignOnDialog");
        return gone >= 0 && text.indexOf("KTVQtFacility::BriselSignOnDialog ended: bz_status_code=9", gone) > gone;
    }, 30000)) << log().toStdString();
    EXPECT_EQ(runKtvsend({prefix, QStringLiteral("ktv.X")}).out, QByteArray("status=1\n"));
    EXPECT_EQ(mHost.state(), QProcess::Running);
}

TEST_F(SignOnTest, EscapeInTheSignInWindowAnswersNine)
{
    mService->control({{QStringLiteral("RequestToken"), QJsonObject{{QStringLiteral("delay"), 3}}}});
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&]() {
        if (QWidget* window = signInWindow()) {
            press.stop();
            QTest::keyClick(window, Qt::Key_Escape);
        }
    });
    press.start(10);
    auto client = startSignIn({QStringLiteral("product_id=PL-7")});
    EXPECT_EQ(finish(client.get()), (QStringList{"status=0", "bz_status_code=9", "kivo_user_id="}));
    EXPECT_EQ(signInWindow(), nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // The server's own pipe and log in folders of this run (not the user's
    // data folder), its prefix from PROCESS_ARGUMENTS as a host started
    // without arguments has it.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QTemporaryDir logs;
    qputenv("KTV_LOG_FILE", QFile::encodeName(logs.path() + QStringLiteral("/ktvmain.log")));
    gPrefix = QStringLiteral("signon-%1").arg(QCoreApplication::applicationPid());
    qputenv("PROCESS_ARGUMENTS", (gPrefix + QStringLiteral(" more words")).toLocal8Bit());
    static int appArgc = 1;
    static char* appArgv[] = {argv[0], nullptr};
    KTVQtApplication application(appArgc, appArgv, true);
    application.initialize();
    const int result = RUN_ALL_TESTS();
    application.uninitialize();
    return result;
}
