// The application objects: prefix rules, counted registration of the default
// facilities, exec with a terminated server, the poll timer inside nested
// event loops, serving on after a window closes, the TLS default.
#include "KTVApplication.h"
#include "KTVPipeConduit.h"
#include "KTVPipeServer.h"
#include "KTVQtApplication.h"
#include "KTVQtFacility.h"
#include "KTVVorqQtFacility.h"
#include "TestFacility.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QWidget>

#include <thread>

namespace {

QStringList gMessages;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    gMessages.append(text);
}

// argv for an application: the strings live as long as the object.
struct Arguments {
    explicit Arguments(const QList<QByteArray>& list) : storage(list)
    {
        for (QByteArray& a : storage) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        argc = static_cast<int>(storage.size());
    }
    QList<QByteArray> storage;
    std::vector<char*> pointers;
    int argc;
    char** argv() { return pointers.data(); }
};

// Runs ktvsend on a thread of its own (the main thread is inside exec).
struct BackgroundClient {
    BackgroundClient(QStringList arguments, int delayMs = 0)
    {
        thread = std::thread([this, arguments, delayMs]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            QProcess process;
            process.start(ktvsendPath(), arguments);
            process.waitForFinished(20000);
            exitCode = process.exitCode();
            out = process.readAllStandardOutput();
        });
    }
    ~BackgroundClient() { join(); }
    void join()
    {
        if (thread.joinable()) thread.join();
    }
    std::thread thread;
    int exitCode = -1;
    QByteArray out;
};

class StopFacility : public TestFacility {
public:
    explicit StopFacility(KTVPipeServer* server) : TestFacility(QStringLiteral("stop")), mServer(server) {}
    KTVSTATUS _default(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response) override
    {
        TestFacility::_default(session, request, response);
        KTVPipeFacility::sendResponse(session, request, response);  // before the pipe closes
        mServer->terminate();
        return KTVPipe::StatusPending;
    }

private:
    KTVPipeServer* mServer;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("KTV_LOG_FILE", (logDir.path() + QStringLiteral("/ktv.log")).toLocal8Bit());
        qunsetenv("PROCESS_ARGUMENTS");
    }
    void TearDown() override { qunsetenv("PROCESS_ARGUMENTS"); }
    PipeFolder folder;
    QTemporaryDir logDir;
};

TEST_F(ApplicationTest, PrefixComesFromArgumentOneThenProcessArgumentsThenTheProgramPath)
{
    struct Case {
        QList<QByteArray> argv;
        const char* processArguments;  // null: unset
        QString prefix;
    };
    const QList<Case> cases = {
        {{"/opt/x/host.bin", "given"}, "other words", QStringLiteral("given")},
        {{"/opt/x/host.bin", ""}, "other", QString()},
        {{"/opt/x/host.bin"}, "first second third", QStringLiteral("first")},
        {{"/opt/x/host.bin"}, "single", QStringLiteral("single")},
        {{"/opt/x/host.bin"}, " leading blank", QStringLiteral("host")},
        {{"/opt/x/host.bin"}, "", QStringLiteral("host")},
        {{"/opt/x/host.bin"}, nullptr, QStringLiteral("host")},
    };
    for (const Case& c : cases) {
        if (c.processArguments)
            qputenv("PROCESS_ARGUMENTS", c.processArguments);
        else
            qunsetenv("PROCESS_ARGUMENTS");
        Arguments arguments(c.argv);
        KTVApplication application(arguments.argc, arguments.argv(), true);
        EXPECT_EQ(application.server()->prefix(), c.prefix) << c.argv.join(' ').constData();
        EXPECT_FALSE(application.server()->hasTerminated());
    }
    QFile log(logDir.path() + QStringLiteral("/ktv.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("creating pipe server with prefix first\n"));
    EXPECT_TRUE(text.contains("creating pipe server with prefix host\n"));

    Arguments arguments({"/opt/x/host.bin", "ignored"});
    KTVApplication unnamed(arguments.argc, arguments.argv(), false);
    EXPECT_TRUE(unnamed.server()->socketPath().isEmpty());
    EXPECT_FALSE(unnamed.server()->hasTerminated());
}

TEST_F(ApplicationTest, InitializeIsCountedAndRegistersTheDefaultFacilityOnce)
{
    Arguments arguments({"host", "count"});
    KTVApplication application(arguments.argc, arguments.argv(), true);
    EXPECT_EQ(KTVPipeConduit::facilityNamed(QStringLiteral("vorq")), nullptr);
    application.initialize();
    KTVPipeFacility* vorq = KTVPipeConduit::facilityNamed(QStringLiteral("vorq"));
    ASSERT_NE(vorq, nullptr);
    application.initialize();
    EXPECT_EQ(KTVPipeConduit::facilityNamed(QStringLiteral("vorq")), vorq);
    application.uninitialize();
    EXPECT_EQ(KTVPipeConduit::facilityNamed(QStringLiteral("vorq")), vorq);
    application.uninitialize();
    EXPECT_EQ(KTVPipeConduit::facilityNamed(QStringLiteral("vorq")), nullptr);
    application.uninitialize();  // one too many: nothing happens
    application.initialize();
    EXPECT_NE(KTVPipeConduit::facilityNamed(QStringLiteral("vorq")), nullptr);
    application.uninitialize();
    EXPECT_EQ(KTVPipeConduit::facilityNamed(QStringLiteral("vorq")), nullptr);
}

class CountingApplication : public KTVApplication {
public:
    using KTVApplication::KTVApplication;
    void registerDefaultFacilities() override
    {
        ++registered;
        KTVApplication::registerDefaultFacilities();
    }
    void unregisterDefaultFacilities() override
    {
        ++unregistered;
        KTVApplication::unregisterDefaultFacilities();
    }
    int registered = 0, unregistered = 0;
};

TEST_F(ApplicationTest, ExecOnATerminatedServerRegistersUnregistersAndReturnsAtOnce)
{
    Arguments arguments({"host", "ended"});
    CountingApplication application(arguments.argc, arguments.argv(), true);
    application.server()->terminate();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(application.exec(), 0);
    EXPECT_LT(clock.elapsed(), 50);
    EXPECT_EQ(application.registered, 1);
    EXPECT_EQ(application.unregistered, 1);
}

TEST_F(ApplicationTest, PlainExecServesUntilTheServerEnds)
{
    Arguments arguments({"host", "plain"});
    KTVApplication application(arguments.argc, arguments.argv(), true);
    StopFacility stopper(application.server());
    KTVPipeConduit::registerFacility(&stopper, QString());
    BackgroundClient vorq({QStringLiteral("plain"), QStringLiteral("vorq.Anything")});
    BackgroundClient stop({QStringLiteral("plain"), QStringLiteral("stop.Now")}, 500);
    EXPECT_EQ(application.exec(), 0);
    stop.join();
    vorq.join();
    KTVPipeConduit::unregisterFacility(QStringLiteral("stop"));
    EXPECT_EQ(vorq.exitCode, 0);
    EXPECT_EQ(vorq.out, QByteArray("status=1\n"));  // "vorq" has no handlers here
    EXPECT_EQ(stop.exitCode, 0);
}

TEST_F(ApplicationTest, QtApplicationRegistersVorqThenKtvAndRemovesThem)
{
    Arguments arguments({"host", "qt"});
    KTVQtApplication application(arguments.argc, arguments.argv(), true);
    EXPECT_FALSE(application.quitOnLastWindowClosed());
    application.initialize();
    EXPECT_EQ(KTVPipeConduit::facilityNamed(QStringLiteral("vorq")), application.vorqFacility());
    EXPECT_EQ(KTVPipeConduit::facilityNamed(QStringLiteral("ktv")), application.ktvFacility());
    EXPECT_EQ(application.vorqFacility()->facility(), QStringLiteral("vorq"));
    EXPECT_EQ(application.ktvFacility()->facility(), QStringLiteral("ktv"));
    application.initialize();
    application.uninitialize();
    EXPECT_NE(application.vorqFacility(), nullptr);
    application.uninitialize();
    EXPECT_EQ(application.vorqFacility(), nullptr);
    EXPECT_EQ(application.ktvFacility(), nullptr);
    EXPECT_EQ(KTVPipeConduit::facilityNamed(QStringLiteral("ktv")), nullptr);
}

TEST_F(ApplicationTest, QtExecQuitsAtTheFirstTickOfATerminatedServer)
{
    Arguments arguments({"host", "qtended"});
    KTVQtApplication application(arguments.argc, arguments.argv(), true);
    application.server()->terminate();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(application.exec(), 0);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(KTVPipeConduit::facilityNamed(QStringLiteral("vorq")), nullptr);
}

TEST_F(ApplicationTest, QtExecKeepsServingWhenTheLastWindowCloses)
{
    Arguments arguments({"host", "window"});
    KTVQtApplication application(arguments.argc, arguments.argv(), true);
    StopFacility stopper(application.server());
    KTVPipeConduit::registerFacility(&stopper, QString());
    QWidget window;
    QTimer::singleShot(30, [&]() { window.show(); });
    QTimer::singleShot(100, [&]() { window.close(); });
    BackgroundClient after({QStringLiteral("window"), QStringLiteral("stop.Now")}, 400);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(application.exec(), 0);
    EXPECT_GE(clock.elapsed(), 350);
    after.join();
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_EQ(stopper.defaultCalls, 1);
    KTVPipeConduit::unregisterFacility(QStringLiteral("stop"));
}

TEST_F(ApplicationTest, PollTimerKeepsFiringInsideAHandlersNestedEventLoop)
{
    Arguments arguments({"host", "nested"});
    KTVQtApplication application(arguments.argc, arguments.argv(), true);
    TestFacility facility;
    KTVPipeConduit::registerFacility(&facility, QString());
    StopFacility stopper(application.server());
    KTVPipeConduit::registerFacility(&stopper, QString());
    BackgroundClient nest({QStringLiteral("nested"), QStringLiteral("test.Nest")});
    std::unique_ptr<BackgroundClient> echo, release;
    facility.onNest = [&]() {
        echo.reset(new BackgroundClient({QStringLiteral("nested"), QStringLiteral("test.Echo")}));
        release.reset(new BackgroundClient({QStringLiteral("nested"), QStringLiteral("test.Release")}, 200));
    };
    BackgroundClient stop({QStringLiteral("nested"), QStringLiteral("stop.Now")}, 1500);
    EXPECT_EQ(application.exec(), 0);
    nest.join();
    EXPECT_EQ(nest.out, QByteArray("status=0\nreleased=1\n"));
    ASSERT_GE(facility.calls.size(), 3);
    EXPECT_EQ(facility.calls[1].depth, 1);
    EXPECT_EQ(facility.calls[2].depth, 1);
    KTVPipeConduit::unregisterFacility(QStringLiteral("test"));
    KTVPipeConduit::unregisterFacility(QStringLiteral("stop"));
}

TEST_F(ApplicationTest, ADialogWhoseClientWentAwayClosesAndSaysSoInTheLog)
{
    Arguments arguments({"host", "gone"});
    KTVQtApplication application(arguments.argc, arguments.argv(), true);
    application.initialize();
    auto visibleWindows = []() {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) count += window->isVisible() ? 1 : 0;
        return count;
    };
    struct Case {
        QStringList request;
        const char* dialog;  // the request that opened the window
    };
    const QList<Case> cases = {
        {{QStringLiteral("ktv.MessageBox"), QStringLiteral("title=Saved.")}, "ktv.MessageBox"},
        {{QStringLiteral("vorq.ErrorDialog"), QStringLiteral("selector=ErrorDialogBase"), QStringLiteral("title=T")},
         "vorq.ErrorDialog"},
        // Relayed inside the server: the relay's wait ends with the window.
        {{QStringLiteral("vorq.TestInternal"), QStringLiteral("target=ktv.MessageBox"), QStringLiteral("title=R")},
         "ktv.MessageBox"},
    };
    for (const Case& c : cases) {
        gMessages.clear();
        QtMessageHandler previous = qInstallMessageHandler(captureMessages);
        // The client is killed once its window shows; from a timer, since
        // a relay waits for the window in an event loop of its own.
        QProcess client;
        QTimer killer;
        QObject::connect(&killer, &QTimer::timeout, [&]() {
            if (visibleWindows() == 1 && client.state() == QProcess::Running) {
                killer.stop();
                client.kill();
            }
        });
        killer.start(5);
        client.start(ktvsendPath(), QStringList{QStringLiteral("gone")} + c.request);
        ASSERT_TRUE(client.waitForStarted());
        const qint64 pid = client.processId();
        EXPECT_TRUE(spinUntil([&]() { return client.state() == QProcess::NotRunning && visibleWindows() == 0; }, 20000))
            << c.dialog;
        EXPECT_EQ(client.exitStatus(), QProcess::CrashExit) << c.dialog;  // killed, not answered
        qInstallMessageHandler(previous);
        EXPECT_TRUE(gMessages.contains(QStringLiteral("client %1 went away: closing its dialog %2").arg(pid).arg(QLatin1String(c.dialog))))
            << c.dialog << ": " << gMessages.join(QLatin1Char('\n')).toStdString();
    }
    // A window whose client stays is left open.
    QProcess stays;
    stays.start(ktvsendPath(), {QStringLiteral("gone"), QStringLiteral("ktv.MessageBox"), QStringLiteral("title=Stays")});
    EXPECT_TRUE(spinUntil([&]() { return visibleWindows() == 1; }));
    ClientRun other = runKtvsend({QStringLiteral("gone"), QStringLiteral("ktv.X")});
    EXPECT_EQ(other.out, QByteArray("status=1\n"));
    EXPECT_EQ(visibleWindows(), 1);
    EXPECT_EQ(stays.state(), QProcess::Running);
    stays.kill();
    stays.waitForFinished();
    EXPECT_TRUE(spinUntil([&]() { return visibleWindows() == 0; }));
    application.uninitialize();
}

TEST_F(ApplicationTest, DefaultTlsProtocolIsRaisedOnlyFromSsl3Ssl2OrUnknown)
{
    struct Case {
        QSsl::SslProtocol before;
        QSsl::SslProtocol after;
        bool updated;
    };
    const QList<Case> cases = {
        {QSsl::UnknownProtocol, QSsl::SecureProtocols, true},
        {QSsl::SslV3, QSsl::SecureProtocols, true},
        {QSsl::SslV2, QSsl::SecureProtocols, true},
        {QSsl::TlsV1_0, QSsl::TlsV1_0, false},
        {QSsl::AnyProtocol, QSsl::AnyProtocol, false},
        {QSsl::SecureProtocols, QSsl::SecureProtocols, false},
    };
    for (const Case& c : cases) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setProtocol(c.before);
        QSslConfiguration::setDefaultConfiguration(configuration);
        gMessages.clear();
        QtMessageHandler previous = qInstallMessageHandler(captureMessages);
        {
            Arguments arguments({"host"});
            KTVQtApplication application(arguments.argc, arguments.argv(), false);
        }
        qInstallMessageHandler(previous);
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().protocol(), c.after);
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().peerVerifyMode(), QSslSocket::AutoVerifyPeer);
        QStringList expected = {QStringLiteral("Displaying current default Qt ssl configuration "),
                                QStringLiteral("Current: Protocol: %1").arg(static_cast<int>(c.before)),
                                QStringLiteral("Current: Peer Verify Mode: 3")};
        if (c.updated)
            expected << QStringLiteral("Updated: Protocol: %1").arg(static_cast<int>(c.after))
                     << QStringLiteral("Updated: Peer Verify Mode: 3");
        EXPECT_EQ(gMessages, expected) << static_cast<int>(c.before);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
