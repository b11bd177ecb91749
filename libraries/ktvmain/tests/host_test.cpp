// ktvhost and ktvsend as real processes: serving, a second host on a served
// prefix, a dead host's socket, stopping by signal, a user without a passwd
// entry.
#include "KTVPipeClient.h"
#include "KTVPipeNamedConduit.h"
#include "KTVPipePacket.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class HostTest : public ::testing::Test {
protected:
    // Starts ktvhost on a prefix and waits for its socket. 'wrapper': a
    // program and its arguments that start ktvhost.
    QProcess* startHost(const QString& prefix, const QStringList& environmentEntries = {},
                        const QStringList& wrapper = {})
    {
        auto* host = new QProcess;
        hosts.emplace_back(host);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KTV_LOG_FILE"), logPath());
        for (const QString& entry : environmentEntries)
            environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        host->setProcessEnvironment(environment);
        if (wrapper.isEmpty())
            host->start(QStringLiteral(KTV_TEST_KTVHOST), {prefix});
        else
            host->start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(KTV_TEST_KTVHOST), prefix});
        host->waitForStarted();
        return host;
    }
    QString logPath() const { return folder.path() + QStringLiteral("/ktv.log"); }
    QList<QByteArray> logLines(const QString& path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    QString socketOf(const QString& prefix)
    {
        return folder.path() + QStringLiteral("/ktvpipe/") + KTVPipeNamedConduit::socketName(prefix);
    }
    bool waitForSocket(const QString& prefix)
    {
        return spinUntil([&]() { return QFileInfo::exists(socketOf(prefix)) && runKtvsend({prefix, QStringLiteral("x.y")}).exitCode == 0; }, 60000);
    }
    void TearDown() override
    {
        for (auto& host : hosts) {
            if (host->state() != QProcess::NotRunning) {
                host->kill();
                host->waitForFinished(5000);
            }
        }
    }
    PipeFolder folder;
    std::vector<std::unique_ptr<QProcess>> hosts;
};

TEST_F(HostTest, HostAnswersRequestsAndAnUnknownCodeFails)
{
    QProcess* host = startHost(QStringLiteral("demo"));
    ASSERT_TRUE(waitForSocket(QStringLiteral("demo")));
    ClientRun run = runKtvsend({QStringLiteral("demo"), QStringLiteral("ktv.NoSuchRequest"), QStringLiteral("a=b")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QByteArray("status=1\n"));
    EXPECT_EQ(host->state(), QProcess::Running);
}

TEST_F(HostTest, EmptyPrefixIsAPrefix)
{
    startHost(QString());
    ASSERT_TRUE(waitForSocket(QString()));
    EXPECT_EQ(runKtvsend({QString(), QStringLiteral("vorq.X")}).out, QByteArray("status=1\n"));
}

TEST_F(HostTest, SecondHostOnAServedPrefixExitsAndTheFirstKeepsItsSocket)
{
    QProcess* first = startHost(QStringLiteral("one"));
    ASSERT_TRUE(waitForSocket(QStringLiteral("one")));
    QProcess* second = startHost(QStringLiteral("one"));
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(second->readAllStandardError().contains("served by another process"));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(runKtvsend({QStringLiteral("one"), QStringLiteral("ktv.X")}).exitCode, 0);
}

TEST_F(HostTest, SocketOfAKilledHostIsReclaimedAndAStoppedHostRemovesIt)
{
    QProcess* first = startHost(QStringLiteral("crash"));
    ASSERT_TRUE(waitForSocket(QStringLiteral("crash")));
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    first->waitForFinished(5000);
    EXPECT_TRUE(QFileInfo::exists(socketOf(QStringLiteral("crash"))));  // left behind
    EXPECT_EQ(runKtvsend({QStringLiteral("crash"), QStringLiteral("ktv.X")}).exitCode, 4);

    QProcess* next = startHost(QStringLiteral("crash"));
    ASSERT_TRUE(waitForSocket(QStringLiteral("crash")));
    ::kill(static_cast<pid_t>(next->processId()), SIGTERM);
    ASSERT_TRUE(next->waitForFinished(5000));
    EXPECT_EQ(next->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(next->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socketOf(QStringLiteral("crash"))));
}

TEST_F(HostTest, NoPrefixServesOnAnotherPrefixsSocketOrLockFile)
{
    // Each pair was once one file: the second prefix's socket was the first
    // one's lock file, or both escaped to the same name.
    const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("coll"), QStringLiteral("coll.lock")},
        {QStringLiteral("a.b"), QStringLiteral("a%2Eb")},
    };
    for (const auto& pair : pairs) {
        startHost(pair.first);
        ASSERT_TRUE(waitForSocket(pair.first)) << pair.first.toStdString();
        startHost(pair.second);
        ASSERT_TRUE(waitForSocket(pair.second)) << pair.second.toStdString();
        for (const QString& prefix : {pair.first, pair.second}) {
            EXPECT_EQ(runKtvsend({prefix, QStringLiteral("ktv.X")}).out, QByteArray("status=1\n")) << prefix.toStdString();
            QFileInfo lock(socketOf(prefix) + QStringLiteral(".lock"));
            EXPECT_TRUE(lock.isFile()) << prefix.toStdString();  // a lock file, not the other's socket
        }
        EXPECT_NE(socketOf(pair.first), socketOf(pair.second));
    }
    for (auto& host : hosts) EXPECT_EQ(host->state(), QProcess::Running);
}

TEST_F(HostTest, PipeFolderTakenByAnotherUserGivesWayToOneOfTheUsersOwn)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a /tmp of its own and a second user with setpriv";
    // In a mount namespace with a /tmp of its own, a second user takes the
    // name of our pipe folder before the host starts; host and ktvsend, both
    // without XDG_RUNTIME_DIR, meet in the folder of the user's data folder.
    // A build tree below /tmp (a clone made there) is brought back at its
    // path through a bind of the old /tmp on /mnt.
    const QString script = QStringLiteral(
        "mount --make-rprivate / && mount --bind /tmp /mnt && mount -t tmpfs -o mode=1777 tmpfs /tmp || exit 9\n"
        "case $1 in /tmp/*) top=${1#/tmp/}; top=${top%%/*}; mkdir /tmp/$top && mount --bind /mnt/$top /tmp/$top "
        "|| exit 9 ;; esac\n"
        "squat=/tmp/ktvpipe-$(id -u)\n"
        "other() { setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"; }\n"
        "case $3 in\n"
        "folder) other mkdir -m 0777 $squat ;;\n"
        "link) other mkdir -m 0777 /tmp/trap && other ln -s /tmp/trap $squat ;;\n"
        "file) other touch $squat ;;\n"
        "esac\n"
        "unset XDG_RUNTIME_DIR APPDATA; export XDG_DATA_HOME=/tmp/home/data KTV_LOG_FILE=/tmp/ktv.log "
        "QT_QPA_PLATFORM=offscreen\n"
        "\"$1\" squatted & host=$!\n"
        "for i in $(seq 600); do \"$2\" squatted v.x >/dev/null 2>&1 && break; sleep 0.1; done\n"
        "\"$2\" squatted ktv.X; rc=$?\n"
        "ls $XDG_DATA_HOME/Tessarin/.ktvpipe; stat -c %a $XDG_DATA_HOME/Tessarin/.ktvpipe\n"
        "ls -A /tmp/trap 2>/dev/null\n"
        "kill $host; wait $host; echo host=$?; exit $rc\n");
    for (const char* squat : {"folder", "link", "file"}) {
        ClientRun run = runProgram(QStringLiteral("unshare"),
                                   {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                    QStringLiteral("sh"), QStringLiteral(KTV_TEST_KTVHOST), ktvsendPath(),
                                    QLatin1String(squat)},
                                   120000);
        EXPECT_EQ(run.exitCode, 0) << squat << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, QByteArray("status=1\npipe-squatted\npipe-squatted.lock\n700\nhost=0\n"))
            << squat << ": " << run.err.toStdString();
    }
}

// Raw clients of a host: connections that send nothing, or one request.
class HostClients {
public:
    HostClients()
    {
        // Two servers' worth of connections in this process.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    KTVPipeClient* open(const QString& prefix)
    {
        auto* client = new KTVPipeClient;
        mClients.emplace_back(client);
        EXPECT_EQ(client->connectTo(prefix), KTVPipeClient::Answered) << client->errorString().toStdString();
        return client;
    }
    // A please-wait request: the first opens the one wait window, every
    // one waits for its answer as long as the client stays.
    static QByteArray pleaseWait()
    {
        KTVPipePacket request(QStringLiteral("vorq.PleaseWaitDialog"), nullptr, KTVPipe::Synchronous);
        request.setAttribute(QStringLiteral("waiting"), QStringLiteral("True"));
        request.setAttribute(QStringLiteral("locale"), QStringLiteral("en"));
        return KTVPipeFrame::encode(KTVPipeWire::Request, 1, 0, request);
    }
    // Closed by the server: reading gives the end of the stream.
    static bool closedByServer(KTVPipeClient* client)
    {
        pollfd p{client->descriptor(), POLLIN, 0};
        char byte;
        return ::poll(&p, 1, 0) == 1 && ::recv(client->descriptor(), &byte, 1, MSG_DONTWAIT) <= 0;
    }
    std::vector<std::unique_ptr<KTVPipeClient>> mClients;
};

TEST_F(HostTest, QuietConnectionsMakeRoomAtTheCapAndGoAfterTenSeconds)
{
    startHost(QStringLiteral("quiet"));
    ASSERT_TRUE(waitForSocket(QStringLiteral("quiet")));
    HostClients clients;
    // A client that waits for an open window's answer is never idle.
    KTVPipeClient* waiting = clients.open(QStringLiteral("quiet"));
    ASSERT_TRUE(waiting->sendRaw(HostClients::pleaseWait()));
    ASSERT_EQ(runKtvsend({QStringLiteral("quiet"), QStringLiteral("ktv.X")}).exitCode, 0);
    // 511 connections that never send fill the server up to its cap of 512.
    std::vector<KTVPipeClient*> quiet;
    for (int i = 0; i < 511; ++i) quiet.push_back(clients.open(QStringLiteral("quiet")));

    // A new client is served: the connection that has been quiet the
    // longest makes room.
    ClientRun served = runKtvsend({QStringLiteral("quiet"), QStringLiteral("ktv.X")});
    EXPECT_EQ(served.exitCode, 0) << served.err.toStdString();
    EXPECT_EQ(served.out, QByteArray("status=1\n"));
    EXPECT_TRUE(spinUntil([&]() { return HostClients::closedByServer(quiet[0]); }, 5000));
    int open = 0;
    for (KTVPipeClient* client : quiet) open += HostClients::closedByServer(client) ? 0 : 1;
    EXPECT_EQ(open, 510);

    // After about 10 s without a byte every quiet one is closed, the
    // waiting client is not.
    EXPECT_TRUE(spinUntil([&]() {
        return std::all_of(quiet.begin(), quiet.end(), [](KTVPipeClient* c) { return HostClients::closedByServer(c); });
    }, 30000));
    EXPECT_FALSE(HostClients::closedByServer(waiting));
    EXPECT_EQ(hosts[0]->state(), QProcess::Running);
}

TEST_F(HostTest, ConnectionsThatSendAByteAndStopMakeRoomAtTheCap)
{
    startHost(QStringLiteral("half"));
    ASSERT_TRUE(waitForSocket(QStringLiteral("half")));
    HostClients clients;
    // 512 connections each send the first byte of a frame and nothing more:
    // none waits for an answer, so a new client is still served, well before
    // their frames' deadline would drop them.
    const QByteArray frame = HostClients::pleaseWait();
    std::vector<KTVPipeClient*> half;
    for (int i = 0; i < 512; ++i) {
        half.push_back(clients.open(QStringLiteral("half")));
        ASSERT_TRUE(half.back()->sendRaw(frame.left(1)));
    }
    ClientRun served = runKtvsend({QStringLiteral("half"), QStringLiteral("ktv.X")});
    EXPECT_EQ(served.exitCode, 0) << served.err.toStdString();
    EXPECT_EQ(served.out, QByteArray("status=1\n"));
    EXPECT_TRUE(spinUntil([&]() { return HostClients::closedByServer(half[0]); }, 5000));
    EXPECT_EQ(hosts[0]->state(), QProcess::Running);
}

TEST_F(HostTest, FullServerRefusesANewClientAsBusy)
{
    startHost(QStringLiteral("busy"));
    ASSERT_TRUE(waitForSocket(QStringLiteral("busy")));
    HostClients clients;
    std::vector<KTVPipeClient*> waiting;
    for (int i = 0; i < 512; ++i) {
        waiting.push_back(clients.open(QStringLiteral("busy")));
        ASSERT_TRUE(waiting.back()->sendRaw(HostClients::pleaseWait()));
    }
    ClientRun refused = runKtvsend({QStringLiteral("busy"), QStringLiteral("ktv.X")});
    EXPECT_EQ(refused.exitCode, 4) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("server busy")) << refused.err.toStdString();
    EXPECT_TRUE(refused.out.isEmpty());
    for (KTVPipeClient* client : waiting) ASSERT_FALSE(HostClients::closedByServer(client));

    // One client goes: there is room again.
    clients.mClients.back()->disconnect();
    EXPECT_TRUE(spinUntil([&]() { return runKtvsend({QStringLiteral("busy"), QStringLiteral("ktv.X")}).exitCode == 0; }, 10000));
    EXPECT_EQ(hosts[0]->state(), QProcess::Running);
}

TEST_F(HostTest, HostClosesTheDialogOfAClientThatWentAway)
{
    startHost(QStringLiteral("left"));
    ASSERT_TRUE(waitForSocket(QStringLiteral("left")));
    auto log = [&]() {
        QFile file(folder.path() + QStringLiteral("/ktv.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QProcess client;
    client.start(ktvsendPath(), {QStringLiteral("left"), QStringLiteral("ktv.MessageBox"), QStringLiteral("title=Left")});
    ASSERT_TRUE(client.waitForStarted());
    const QByteArray pid = QByteArray::number(client.processId());
    ASSERT_TRUE(spinUntil([&]() { return log().contains("Locale from dlist is"); }));  // the window is up
    client.kill();
    client.waitForFinished();
    EXPECT_TRUE(spinUntil([&]() { return log().contains("client " + pid + " went away: closing its dialog ktv.MessageBox"); }))
        << log().toStdString();
    EXPECT_EQ(runKtvsend({QStringLiteral("left"), QStringLiteral("ktv.X")}).out, QByteArray("status=1\n"));
}

TEST_F(HostTest, HostOutOfDescriptorsKeepsClientsQueuedWithoutSpinning)
{
    // Few descriptors: the host can accept only some of the clients.
    startHost(QStringLiteral("fds"), {}, {QStringLiteral("prlimit"), QStringLiteral("--nofile=48")});
    ASSERT_TRUE(waitForSocket(QStringLiteral("fds")));
    auto failures = [&]() {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("accept failed") : 0;
    };
    HostClients clients;
    for (int i = 0; i < 80; ++i) clients.open(QStringLiteral("fds"));
    ASSERT_TRUE(spinUntil([&]() { return failures() > 0; }));
    // The host waits for descriptors instead of trying again at once, and
    // says so once.
    ClientRun queued = runKtvsend({QStringLiteral("--timeout"), QStringLiteral("0.5"), QStringLiteral("fds"),
                                   QStringLiteral("ktv.X")});
    EXPECT_EQ(queued.exitCode, 3) << queued.err.toStdString();
    EXPECT_EQ(failures(), 1);
    clients.mClients.clear();
    EXPECT_TRUE(spinUntil([&]() {
        return runKtvsend({QStringLiteral("--timeout"), QStringLiteral("5"), QStringLiteral("fds"), QStringLiteral("ktv.X")})
                   .out == QByteArray("status=1\n");
    }, 20000));
    EXPECT_EQ(hosts[0]->state(), QProcess::Running);
}

TEST_F(HostTest, RunsAsAUserIdWithoutAPasswdEntry)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user with setpriv";
    // A user id and prefix of this run: other checkouts run this test at the
    // same time, and their host must not meet ours in the shared folder.
    const QString uid = QString::number(50000 + ::getpid() % 10000);
    ASSERT_NE(::system(qPrintable(QStringLiteral("getent passwd %1 >/dev/null").arg(uid))), 0);
    const QString prefix = QStringLiteral("nobodys-%1").arg(::getpid());
    const QString script = QStringLiteral(
        "unset XDG_RUNTIME_DIR HOME; export QT_QPA_PLATFORM=offscreen\n"
        "\"$1\" \"$3\" & host=$!\n"
        "for i in $(seq 600); do \"$2\" \"$3\" v.x >/dev/null 2>&1 && break; sleep 0.1; done\n"
        "\"$2\" \"$3\" vorq.Anything; rc=$?\n"
        "kill $host; wait $host; echo host=$?\n"
        // The host leaves its lock file (removing a lock file races with the
        // next host); the folder goes unless another run of this id uses it.
        "rm -f \"/tmp/ktvpipe-$(id -u)/pipe-$3.lock\"; rmdir \"/tmp/ktvpipe-$(id -u)\" 2>/dev/null; exit $rc\n");
    ClientRun run = runProgram(QStringLiteral("setpriv"),
                               {QStringLiteral("--reuid=") + uid, QStringLiteral("--regid=") + uid,
                                QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                QStringLiteral("sh"), QStringLiteral(KTV_TEST_KTVHOST), ktvsendPath(), prefix},
                               120000);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray("status=1\nhost=0\n")) << run.err.toStdString();
}

TEST_F(HostTest, LogLinesEscapeControlCharactersAndCutLongClientTexts)
{
    startHost(QStringLiteral("log"));
    ASSERT_TRUE(waitForSocket(QStringLiteral("log")));
    const QString longText(100000, QLatin1Char('a'));
    struct Case {
        QStringList request;
        const char* logged;  // what the log shows of it
    };
    const QList<Case> cases = {
        {{QStringLiteral("ktv.X\nFORGED | line")}, "no handler for ktv.X\\nFORGED | line"},
        {{QStringLiteral("vorq.Y\r\x1b[2J\u2028Z")}, "form name refused: Y\\r\\x1b[2J\\u2028Z"},
        {{QStringLiteral("ktv.") + longText}, "aaaa... (99704 more characters)"},
        {{QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("ktv.MessageBox"),
          QStringLiteral("icon=") + longText, QStringLiteral("locale=de\nFORGED")},
         "aaaa... (99700 more characters)"},
    };
    for (const Case& c : cases) {
        QStringList arguments = c.request;
        arguments.insert(c.request.first() == QLatin1String("--timeout") ? 2 : 0, QStringLiteral("log"));
        runKtvsend(arguments);
        bool found = false;
        for (const QByteArray& line : logLines(logPath()))
            if (line.contains(c.logged)) found = true;
        EXPECT_TRUE(found) << c.logged;
    }
    EXPECT_TRUE(logLines(logPath()).size() > 0);
    for (const QByteArray& line : logLines(logPath())) {
        // Every line is one of the server's: its time stamp first, and short.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\S* pid:\\d+ \\| "))
                        .match(QString::fromUtf8(line)).hasMatch())
            << line.left(200).constData();
        EXPECT_LT(line.size(), 1200) << line.left(200).constData();
    }
    int locales = 0;
    for (const QByteArray& line : logLines(logPath()))
        if (line.endsWith("Locale from dlist is de\\nFORGED")) ++locales;
    EXPECT_EQ(locales, 1);
}

TEST_F(HostTest, LogBecomesItsOneArchiveAtItsSizeLimit)
{
    const int limit = 8192;
    QProcess* host = startHost(QStringLiteral("rotate"), {QStringLiteral("KTV_LOG_MAX_BYTES=%1").arg(limit)});
    ASSERT_TRUE(waitForSocket(QStringLiteral("rotate")));
    KTVPipeClient client;
    ASSERT_EQ(client.connectTo(QStringLiteral("rotate")), KTVPipeClient::Answered);
    const QString filler(200, QLatin1Char('f'));
    for (int i = 0; i < 200; ++i) {
        KTVPipePacket request(QStringLiteral("ktv.Fill%1-").arg(i) + filler, nullptr, KTVPipe::Synchronous);
        KTVPipePacket response(KTVPipe::Synchronous);
        int status = 0;
        ASSERT_EQ(client.send(request, response, status, 10000), KTVPipeClient::Answered) << i;
        EXPECT_EQ(status, 1);
    }
    // About 55 kB were logged: the live log and one archive remain, each
    // within the limit and one line.
    const QFileInfo live(logPath()), archive(logPath() + QStringLiteral(".1"));
    EXPECT_TRUE(archive.exists());
    EXPECT_LE(live.size(), limit + 400);
    EXPECT_LE(archive.size(), limit + 400);
    EXPECT_GE(archive.size(), limit);
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("ktv.log*")}, QDir::Files).size(), 2);
    EXPECT_TRUE(logLines(logPath()).last().contains("ktv.Fill199-fff"));
    EXPECT_EQ(host->state(), QProcess::Running);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
