// The pipe between real processes and in-process: dispatch by slot name,
// _default, later answers, nested polls, partner PIDs, conduits, selectors.
#include "KTVDictionary.h"
#include "KTVPipeClient.h"
#include "KTVPipeConduit.h"
#include "KTVPipeFacilityInvocationContext.h"
#include "KTVPipeInternalConduit.h"
#include "KTVPipeNamedConduit.h"
#include "KTVPipePacket.h"
#include "KTVPipeServer.h"
#include "KTVPipeSession.h"
#include "TestFacility.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// GoogleTest builds the fixture anew for each test. The folder member is constructed before SetUp
// and destroyed after TearDown, so it outlives the registered facility. Servers and pumps that are
// locals of a test body are gone before TearDown deletes the facility they call into.
class PipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        facility = new TestFacility();
        KTVPipeConduit::registerFacility(facility, QString());
    }
    void TearDown() override
    {
        // Unregistering goes by the facility's name, not its pointer, and comes before the delete
        // so that the conduits never look up an object that is already gone. The fixture owns the
        // facility.
        KTVPipeConduit::unregisterFacility(QStringLiteral("test"));
        delete facility;
    }
    PipeFolder folder;
    TestFacility* facility = nullptr;
};

// Turns the name=value lines that ktvsend prints into a map. Values stay escaped as printed, and a
// name that occurs twice keeps its last value, because insert replaces.
QMap<QString, QString> parseAnswer(const QByteArray& out)
{
    QMap<QString, QString> values;
    for (const QByteArray& line : out.split('\n')) {
        int eq = line.indexOf('=');
        // Only the first equals sign splits: "title=Hello" has eq 5 and gives "title" and "Hello",
        // while "a=b=c" gives "a" and "b=c". "empty=" is kept with an empty value; a line without
        // a name or without the sign is skipped, such as the end piece after the last newline.
        if (eq > 0) values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

TEST_F(PipeTest, RequestFromAnotherProcessReachesTheSlotOfItsCodeWithThePartnerPid)
{
    KTVPipeServer server(QStringLiteral("p1"), -1);
    ASSERT_FALSE(server.hasTerminated()) << server.errorString().toStdString();
    // Declared after the server, so it is destroyed before it. The same order holds wherever both
    // are locals.
    ServerPump pump(&server);
    // The attributes cover a text, the := form that takes a number (elsewhere "n:=12x" is refused
    // as a usage error) and an empty value. Echo has to bring them back unchanged.
    ClientRun run = runKtvsend({QStringLiteral("p1"), QStringLiteral("test.Echo"), QStringLiteral("title=Hello"),
                                QStringLiteral("count:=-42"), QStringLiteral("empty=")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QMap<QString, QString> answer = parseAnswer(run.out);
    EXPECT_TRUE(run.out.startsWith("status=0\n")) << run.out.toStdString();
    EXPECT_EQ(answer.value(QStringLiteral("title")), QStringLiteral("Hello"));
    EXPECT_EQ(answer.value(QStringLiteral("count")), QStringLiteral("-42"));
    // value() would return an empty string for a missing name too, so only contains() tells an
    // empty attribute from a lost one.
    EXPECT_TRUE(answer.contains(QStringLiteral("empty")));
    // The client's PID is checked twice: as the handler wrote it into its answer, and below as the
    // facility recorded it for the call.
    EXPECT_EQ(answer.value(QStringLiteral("pid")).toLongLong(), run.pid);
    // An assertion that ends the test, because calls[0] is read next and must exist.
    ASSERT_EQ(facility->calls.size(), 1);
    EXPECT_EQ(facility->calls[0].partnerPID, run.pid);
}

TEST_F(PipeTest, RequestsAreServedAsTheyArriveWithoutPollsOfTheCaller)
{
    // No timer polls this server: only its socket notifiers do.
    KTVPipeServer server(QStringLiteral("arrive"), -1);
    // Takes the place of the ServerPump that other tests use. From here on, activity on the
    // sockets has to trigger the polls.
    server.pollOnActivity();
    // Three clients, one after another, show that the server still reacts after an earlier client
    // has come and gone.
    for (int i = 0; i < 3; ++i) {
        ClientRun run = runKtvsend({QStringLiteral("arrive"), QStringLiteral("test.Echo"), QStringLiteral("k=%1").arg(i)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("k=%1\n").arg(i).toUtf8())) << run.out.toStdString();
    }
    // Also inside a handler's nested event loop.
    QProcess release;
    // Started from inside the Nest handler, whose answer reports the release. If sockets were not
    // served in the nested loop, Release would never arrive and the first client would get no such
    // answer.
    facility->onNest = [&]() { release.start(ktvsendPath(), {QStringLiteral("arrive"), QStringLiteral("test.Release")}); };
    ClientRun nest = runKtvsend({QStringLiteral("arrive"), QStringLiteral("test.Nest")});
    EXPECT_EQ(nest.out, QByteArray("status=0\nreleased=1\n"));
    // Destroying a QProcess that still runs kills it, so the test waits for the second client to
    // finish.
    spinUntil([&]() { return release.state() == QProcess::NotRunning; });
}

TEST_F(PipeTest, CodesWithoutAHandlerSlotGoToDefault)
{
    KTVPipeServer server(QStringLiteral("p2"), -1);
    ServerPump pump(&server);
    // The names probe what dispatch by name might wrongly reach. deleteLater is a slot that
    // QObject itself declares and would destroy the facility, calls is a data member, and Poke
    // would show in the poked flag checked below.
    for (const char* code : {"Missing", "Poke", "deleteLater", "calls"}) {
        ClientRun run = runKtvsend({QStringLiteral("p2"), QStringLiteral("test.") + QLatin1String(code)});
        ASSERT_EQ(run.exitCode, 0) << code;
        // The default handler reports the code without the facility's part: "test.Missing" comes
        // back as "Missing".
        EXPECT_EQ(parseAnswer(run.out).value(QStringLiteral("code")), QLatin1String(code));
    }
    // One call for each of the four codes, so none was swallowed or dispatched twice.
    EXPECT_EQ(facility->defaultCalls, 4);
    EXPECT_FALSE(facility->poked);
}

TEST_F(PipeTest, FailedHandlersAndUnknownFacilitiesAnswerStatusOne)
{
    KTVPipeServer server(QStringLiteral("p3"), -1);
    ServerPump pump(&server);
    ClientRun failed = runKtvsend({QStringLiteral("p3"), QStringLiteral("test.Fail")});
    ASSERT_EQ(failed.exitCode, 0);
    // The exit code is 0 although the handler failed: it reports that an answer came, while the
    // status line carries the handler's result. Attributes set by a failing handler are still
    // delivered.
    EXPECT_EQ(failed.out, QByteArray("status=1\nwhy=asked to fail\n"));
    ClientRun unknown = runKtvsend({QStringLiteral("p3"), QStringLiteral("nobody.Echo")});
    ASSERT_EQ(unknown.exitCode, 0);
    // With no facility of that name there is no handler to add attributes, so the status line
    // stands alone.
    EXPECT_EQ(unknown.out, QByteArray("status=1\n"));
}

TEST_F(PipeTest, StatusTwoIsAnsweredLaterThroughSendResponseOnce)
{
    KTVPipeServer server(QStringLiteral("p4"), -1);
    ServerPump pump(&server);
    // Nothing else answers this request, so the timer must fire while runKtvsend is still waiting;
    // the event loop has to run during that call.
    QTimer::singleShot(300, [this]() { facility->answerLater(QStringLiteral("two\nlines \\ here")); });
    ClientRun run = runKtvsend({QStringLiteral("p4"), QStringLiteral("test.Later")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // A line break in a value is printed as backslash and n, and a backslash is doubled, so one
    // attribute takes exactly one output line. The C++ literal doubles every backslash again.
    EXPECT_EQ(run.out, QByteArray("status=0\nanswer=two\\nlines \\\\ here\n"));

    // A second answer to the same request goes nowhere.
    KTVPipeSession* session = KTVPipeInternalConduit::connect();
    // Packets made with new are reference counted and given back with release(). The response
    // lives on the stack and is filled through its address.
    auto* request = new KTVPipePacket(QStringLiteral("test.Later"), nullptr, KTVPipe::Synchronous);
    KTVPipePacket response;
    QTimer::singleShot(50, [this]() { facility->answerLater(QStringLiteral("first")); });
    // send() does not return when the handler postpones its answer. It comes back after the 50 ms
    // timer has answered, and reports StatusAnswered, not the interim status.
    EXPECT_EQ(session->send(request, &response), KTVPipe::StatusAnswered);
    EXPECT_EQ(response.attributeAsString(QStringLiteral("answer")), QStringLiteral("first"));
    KTVPipePacket again;
    // The session and the request are still held here, so the refusal comes from the request
    // having been answered, not from a released object. That is why both releases follow this
    // check.
    EXPECT_FALSE(KTVPipeFacility::sendResponse(session, request, &again));
    request->release();
    session->release();
}

TEST_F(PipeTest, KtvsendTimesOutWhenNoAnswerComes)
{
    KTVPipeServer server(QStringLiteral("p5"), -1);
    ServerPump pump(&server);
    ClientRun run = runKtvsend({QStringLiteral("--timeout"), QStringLiteral("0.3"), QStringLiteral("p5"),
                                QStringLiteral("test.Later")});
    // Exit code 3 means that no answer came in time. It differs from 4 for no server and 5 for a
    // connection that closed, which the next test covers.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_FALSE(run.err.isEmpty());
    // The client has gone: the late answer is dropped and the server goes on.
    spinUntil([&]() { return server.sessionCount() == 0; }, 2000);
    facility->answerLater(QStringLiteral("too late"));
    ClientRun next = runKtvsend({QStringLiteral("p5"), QStringLiteral("test.Echo")});
    EXPECT_EQ(next.exitCode, 0);
}

TEST_F(PipeTest, KtvsendExitCodesForUsageNoServerAndClosedConnections)
{
    struct Case {
        QStringList arguments;
        int exitCode;
    };
    // No server runs on p6 yet, so a 2 instead of a 4 shows that a bad command line is reported
    // ahead of the missing server. The rows leave out the arguments, the code, the dot, the
    // facility before the dot and the equals sign, then give a malformed number and a malformed
    // timeout. Only the last row is well formed and gets as far as connecting.
    const QList<Case> cases = {
        {{}, 2},
        {{QStringLiteral("p6")}, 2},
        {{QStringLiteral("p6"), QStringLiteral("nocode")}, 2},
        {{QStringLiteral("p6"), QStringLiteral(".x")}, 2},
        {{QStringLiteral("p6"), QStringLiteral("test.Echo"), QStringLiteral("novalue")}, 2},
        {{QStringLiteral("p6"), QStringLiteral("test.Echo"), QStringLiteral("n:=12x")}, 2},
        {{QStringLiteral("--timeout"), QStringLiteral("soon"), QStringLiteral("p6"), QStringLiteral("test.Echo")}, 2},
        {{QStringLiteral("nobody-serves-this"), QStringLiteral("test.Echo")}, 4},
    };
    for (const Case& c : cases) {
        ClientRun run = runKtvsend(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.err.count('\n') >= 1, true);
        // Errors go to standard error alone, so a caller that reads standard output never takes a
        // message for an answer.
        EXPECT_TRUE(run.out.isEmpty());
    }
    // The server ends while the request waits: 5.
    auto* server = new KTVPipeServer(QStringLiteral("p6"), -1);
    ServerPump pump(server);
    // Nothing answers this Later, so it is terminate() that ends the client's wait.
    QTimer::singleShot(300, [&]() { server->terminate(); });
    ClientRun closed = runKtvsend({QStringLiteral("p6"), QStringLiteral("test.Later")});
    EXPECT_EQ(closed.exitCode, 5) << closed.err.toStdString();
    delete server;
}

TEST_F(PipeTest, NestedEventLoopsKeepPollingAndServeOtherClients)
{
    KTVPipeServer server(QStringLiteral("p7"), -1);
    ServerPump pump(&server);
    // While Nest waits on the stack, a second client's Echo and then Release
    // are served by polls inside it.
    QProcess echo, release;
    facility->onNest = [&]() {
        // Release starts only once Echo has finished. Started together, the two clients could
        // arrive in either order, and the indexes into calls below would not be fixed. QOverload
        // picks the finished signal that carries the exit status.
        QObject::connect(&echo, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                         [&]() { release.start(ktvsendPath(), {QStringLiteral("p7"), QStringLiteral("test.Release")}); });
        echo.start(ktvsendPath(), {QStringLiteral("p7"), QStringLiteral("test.Echo")});
    };
    ClientRun nest = runKtvsend({QStringLiteral("p7"), QStringLiteral("test.Nest")});
    EXPECT_EQ(nest.exitCode, 0);
    EXPECT_EQ(nest.out, QByteArray("status=0\nreleased=1\n"));
    // The exit codes below are meaningful only after the process has ended. Nest's client may
    // finish first, since Release is what lets Nest go on.
    ASSERT_TRUE(spinUntil([&]() { return release.state() == QProcess::NotRunning; }));
    EXPECT_EQ(echo.exitCode(), 0);
    EXPECT_EQ(release.exitCode(), 0);
    // The calls are recorded in order of entry: 0 is Nest, 1 is Echo and 2 is Release.
    ASSERT_EQ(facility->calls.size(), 3);
    EXPECT_EQ(facility->calls[1].code, QStringLiteral("Echo"));
    EXPECT_EQ(facility->calls[1].depth, 1);  // entered while Nest was on the stack
    EXPECT_EQ(facility->calls[2].code, QStringLiteral("Release"));
    // Depth 1, not 2: Echo had already returned when Release was entered, so only Nest was below
    // it.
    EXPECT_EQ(facility->calls[2].depth, 1);
}

TEST_F(PipeTest, InProcessSendReturnsOnceAnsweredWhileEventsFlow)
{
    KTVPipeSession* session = KTVPipeInternalConduit::connect();
    // An in-process session has no other process at its far end, and 0 stands for that.
    EXPECT_EQ(session->partnerPID(), 0);
    auto* request = new KTVPipePacket(QStringLiteral("test.Echo"), nullptr, KTVPipe::Synchronous);
    request->setAttribute(QStringLiteral("n"), 7);
    KTVPipePacket response;
    EXPECT_EQ(session->send(request, &response), KTVPipe::StatusAnswered);
    EXPECT_EQ(response.attributeAsLong(QStringLiteral("n")), 7);
    request->release();

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&]() {
        // The equality makes the tenth tick, about 50 ms in, answer exactly once; later ticks only
        // count.
        if (++ticks == 10) facility->answerLater(QStringLiteral("done"));
    });
    ticker.start(5);
    auto* later = new KTVPipePacket(QStringLiteral("test.Later"), nullptr, KTVPipe::Synchronous);
    KTVPipePacket laterResponse;
    EXPECT_EQ(session->send(later, &laterResponse), KTVPipe::StatusAnswered);
    // The answer is given on tick 10, so send() must have kept timers running while it blocked.
    // More ticks may pass before it returns, hence no exact number.
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(laterResponse.attributeAsString(QStringLiteral("answer")), QStringLiteral("done"));
    later->release();

    auto* unknown = new KTVPipePacket(QStringLiteral("nobody.Echo"), nullptr, KTVPipe::Synchronous);
    // The in-process counterpart of the status=1 that ktvsend prints for an unknown facility.
    EXPECT_EQ(session->send(unknown, &laterResponse), KTVPipe::StatusFailed);
    unknown->release();
    session->release();
}

TEST_F(PipeTest, InProcessSessionOpenedWhileServingHasTheClientsConduitAsParent)
{
    KTVPipeServer server(QStringLiteral("p8"), -1);
    ServerPump pump(&server);
    // Starts at a value that is no process's PID, so the comparison at the end fails if the hook
    // never ran or found no parent.
    qint64 walkedPid = -1;
    facility->onNest = [&]() {
        // Opened while the server is serving a client, so the new session's conduit gets the
        // server's conduit as its parent. From there the last active session leads to the PID of
        // the outside client, even though the inner session has no partner process of its own.
        KTVPipeSession* inner = KTVPipeInternalConduit::connect();
        KTVPipeConduit* parent = inner->conduit()->parentConduit();
        if (parent && parent->lastActiveSession()) walkedPid = parent->lastActiveSession()->partnerPID();
        EXPECT_EQ(parent, server.conduit());
        // The server's conduit was not opened from within another one, so the chain ends here
        // after one step.
        EXPECT_EQ(parent->parentConduit(), nullptr);
        inner->release();
    };
    QProcess release;
    // A copy of the first hook. Calling facility->onNest from the new hook would call the new hook
    // itself without end. The inner session is opened, checked and released before Release is
    // sent, while Nest is still on the stack.
    auto previous = facility->onNest;
    facility->onNest = [&]() {
        previous();
        release.start(ktvsendPath(), {QStringLiteral("p8"), QStringLiteral("test.Release")});
    };
    ClientRun nest = runKtvsend({QStringLiteral("p8"), QStringLiteral("test.Nest")});
    EXPECT_EQ(nest.exitCode, 0);
    EXPECT_EQ(walkedPid, nest.pid);
    spinUntil([&]() { return release.state() == QProcess::NotRunning; });
}

TEST_F(PipeTest, SessionContextIsClearedWhenTheContextGoes)
{
    KTVPipeSession* session = KTVPipeInternalConduit::connect();
    auto* request = new KTVPipePacket(QStringLiteral("test.Echo"), nullptr, KTVPipe::Synchronous);
    auto* context = new KTVPipeFacilityInvocationContext(facility, session, request, nullptr, nullptr);
    session->setContext(context);
    // The test gives up its own reference first, so reading the name on the next line works only
    // because the context holds the request itself.
    request->release();
    EXPECT_EQ(context->request()->name(), QStringLiteral("test.Echo"));
    context->release();
    // The session does not keep its context alive: the one release() above destroys it, and the
    // session's pointer is cleared, not left dangling.
    EXPECT_EQ(session->context(), nullptr);
    session->release();
}

TEST_F(PipeTest, SecondServerOnAServedPrefixFailsAndLeavesTheFirstServing)
{
    KTVPipeServer first(QStringLiteral("shared"), -1);
    ASSERT_FALSE(first.hasTerminated());
    {
        // The inner scope makes the failed server's destructor run before the checks below. Its
        // cleanup must not remove the socket file of the server that does serve the prefix.
        KTVPipeServer second(QStringLiteral("shared"), -1);
        EXPECT_TRUE(second.hasTerminated());
        EXPECT_FALSE(second.errorString().isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(first.socketPath()));
    ServerPump pump(&first);
    EXPECT_EQ(runKtvsend({QStringLiteral("shared"), QStringLiteral("test.Echo")}).exitCode, 0);
}

TEST_F(PipeTest, SocketOfADeadServerIsReclaimed)
{
    QString path;
    {
        // A server process that dies without cleaning up leaves its socket.
        KTVPipeServer dead(QStringLiteral("dead"), -1);
        path = dead.socketPath();
        pid_t child = fork();
        // _exit ends the child without running destructors, so the child's copy of the server
        // object cleans up nothing.
        if (child == 0) _exit(0);  // shares the socket, exits at once
        ASSERT_GT(child, 0);
    }
    // Recreate the leftover: a bound socket file that nobody listens on.
    QProcess::execute(QStringLiteral(TEST_PYTHON),
                      {QStringLiteral("-c"),
                       QStringLiteral("import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])"), path});
    ASSERT_TRUE(QFileInfo::exists(path));
    // The counterpart of the previous test: a socket that somebody serves makes a new server fail,
    // while one that nobody serves is taken over.
    KTVPipeServer next(QStringLiteral("dead"), -1);
    ASSERT_FALSE(next.hasTerminated()) << next.errorString().toStdString();
    ServerPump pump(&next);
    EXPECT_EQ(runKtvsend({QStringLiteral("dead"), QStringLiteral("test.Echo")}).exitCode, 0);
}

TEST_F(PipeTest, PrefixesAreEscapedIntoTheFolderAndTheFolderIsPrivate)
{
    for (const QString& prefix : {QStringLiteral("../../etc/x"), QString(), QStringLiteral("a/b c"),
                                  QString(300, QLatin1Char('z')), QStringLiteral("\u00e9t\u00e9")}) {
        QString name = KTVPipeNamedConduit::socketName(prefix);
        // A slash would let a prefix such as "../../etc/x" name a place outside the folder.
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        EXPECT_TRUE(name.startsWith(QLatin1String("pipe-")));
        // The path of a Unix socket must fit a small fixed buffer, about a hundred bytes including
        // the folder, so even the prefix of 300 characters has to be shortened.
        EXPECT_LE(name.size(), 60);
        KTVPipeServer server(prefix, -1);
        ASSERT_FALSE(server.hasTerminated()) << server.errorString().toStdString();
        EXPECT_EQ(QFileInfo(server.socketPath()).absolutePath(), folder.path() + QStringLiteral("/ktvpipe"));
        struct stat st {};
        // lstat looks at the entry itself, so a link to a socket would not pass as one.
        ASSERT_EQ(::lstat(server.socketPath().toLocal8Bit().constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // Mode 0600 lets only the owner read or write, and on Linux connecting needs write
        // permission on the socket.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ServerPump pump(&server);
        // The client gets the raw prefix and must derive the same socket name from it as the
        // server did.
        EXPECT_EQ(runKtvsend({prefix, QStringLiteral("test.Echo")}).exitCode, 0);
    }
    // Simply cutting the names off would make 299 and 300 times the same letter equal, and two
    // different prefixes would then share one socket.
    EXPECT_NE(KTVPipeNamedConduit::socketName(QString(300, QLatin1Char('z'))),
              KTVPipeNamedConduit::socketName(QString(299, QLatin1Char('z'))));
    QFileInfo info(folder.path() + QStringLiteral("/ktvpipe"));
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);

    // A link in the folder's place is refused by server and client: both
    // meet in the folder of the user's own in the data folder instead.
    QDir(folder.path()).removeRecursively();
    QDir().mkpath(folder.path());
    QDir().mkpath(folder.path() + QStringLiteral("/elsewhere"));
    QFile::link(folder.path() + QStringLiteral("/elsewhere"), folder.path() + QStringLiteral("/ktvpipe"));
    // Environment variables hold for the whole process, so the old values are kept for the end of
    // the test.
    const QByteArray data = qgetenv("XDG_DATA_HOME"), appData = qgetenv("APPDATA");
    qputenv("XDG_DATA_HOME", (folder.path() + QStringLiteral("/data")).toLocal8Bit());
    qunsetenv("APPDATA");
    {
        KTVPipeServer linked(QStringLiteral("linked"), -1);
        ASSERT_FALSE(linked.hasTerminated()) << linked.errorString().toStdString();
        EXPECT_EQ(QFileInfo(linked.socketPath()).absolutePath(), folder.path() + QStringLiteral("/data/Tessarin/.ktvpipe"));
        ServerPump pump(&linked);
        EXPECT_EQ(runKtvsend({QStringLiteral("linked"), QStringLiteral("test.Echo")}).exitCode, 0);
        // An empty target shows that nothing was created through the link.
        EXPECT_TRUE(QDir(folder.path() + QStringLiteral("/elsewhere")).isEmpty());
    }
    // Without the link a second server would serve in the usual folder,
    // beside the first in the other one: it does not.
    KTVPipeServer first(QStringLiteral("both"), -1);
    ASSERT_FALSE(first.hasTerminated());
    // Removes the link itself, not the folder it points to. The first server goes on serving in
    // the data folder while the usual place becomes free.
    QFile::remove(folder.path() + QStringLiteral("/ktvpipe"));
    KTVPipeServer second(QStringLiteral("both"), -1);
    EXPECT_TRUE(second.hasTerminated());
    ServerPump pump(&first);
    // The client still finds the first server, although the link that sent it to the data folder
    // is gone.
    EXPECT_EQ(runKtvsend({QStringLiteral("both"), QStringLiteral("test.Echo")}).exitCode, 0);
    qputenv("XDG_DATA_HOME", data);
    if (!appData.isNull()) qputenv("APPDATA", appData);
}

TEST_F(PipeTest, SelectDictionariesWithBasesAndTranslatableDefaults)
{
    // A flat list: a name, its base or null, then groups of four holding key, translation context,
    // text and text id. A null in place of a key ends the dictionary, and a null in place of a
    // name ends the table. Leaving out one entry shifts everything after it.
    static const char* const table[] = {
        "Base", nullptr,
            "icon", nullptr, "1", nullptr,
            "title", "Ctx", "Unknown Error", "IDS_TITLE",
            nullptr,
        "Derived", "Base",
            "title", "Ctx", "Derived title", "IDS_DERIVED",
            "extra", nullptr, "x", nullptr,
            nullptr,
        "Loop1", "Loop2", nullptr,
        "Loop2", "Loop1", "k", nullptr, "v", nullptr, nullptr,
        nullptr};
    facility->readSelectDictionaries(table);
    KTVDictionary* derived = facility->selectDictionary(QStringLiteral("Derived"));
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->value(QStringLiteral("title")).asString(), QStringLiteral("Derived title"));
    EXPECT_EQ(derived->value(QStringLiteral("title")).stringId(), QStringLiteral("IDS_DERIVED"));
    EXPECT_EQ(derived->value(QStringLiteral("icon")).asString(), QStringLiteral("1"));
    EXPECT_FALSE(derived->value(QStringLiteral("icon")).isTranslatable());
    // Three keys: icon comes from Base, extra from Derived, and title exists in both but counts
    // once, with Derived's text and id winning.
    EXPECT_EQ(derived->count(), 3);
    derived->release();
    // An unknown name gives null, so there is nothing to release.
    EXPECT_EQ(facility->selectDictionary(QStringLiteral("Nope")), nullptr);
    // Loop1 and Loop2 name each other as base. Resolving them must come to an end and still
    // collect k, which only Loop2 defines.
    KTVDictionary* loop = facility->selectDictionary(QStringLiteral("Loop1"));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->value(QStringLiteral("k")).asString(), QStringLiteral("v"));
    loop->release();
}

TEST_F(PipeTest, IndexListsTheHandlerSlots)
{
    KTVPipeSession* session = KTVPipeInternalConduit::connect();
    auto* request = new KTVPipePacket(QStringLiteral("test.index"), nullptr, KTVPipe::Synchronous);
    KTVPipePacket response;
    EXPECT_EQ(session->send(request, &response), KTVPipe::StatusAnswered);
    QStringList codes = response.attributeAsStringList(QStringLiteral("codes"));
    // Sorted because the order in which the slots are listed is not under test.
    codes.sort();
    // Neither Poke, deleteLater, the default handler nor index itself is listed. A new handler
    // slot in the test facility has to be added here.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("Echo"), QStringLiteral("Fail"), QStringLiteral("Later"),
                                  QStringLiteral("Nest"), QStringLiteral("Release")}));
    request->release();
    session->release();
}

}  // namespace
