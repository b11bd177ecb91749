// Bad input from clients: malformed, truncated and oversized frames, random
// bytes, clients that vanish, peers of another user id. The server drops the
// offender, keeps serving the others, and no facility sees the bad request.
#include "KTVPipeClient.h"
#include "KTVPipeConduit.h"
#include "KTVPipeFrame.h"
#include "KTVPipePacket.h"
#include "KTVPipeServer.h"
#include "TestFacility.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace {

// Each test runs a fresh server in its own pipe folder. The folder is a member, so the environment
// is set before SetUp() creates the server, and as the first member it is destroyed last, after
// the clients.
class PipeInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        facility = new TestFacility();
        KTVPipeConduit::registerFacility(facility, QString());
        server = new KTVPipeServer(QStringLiteral("input"), -1);
        ASSERT_FALSE(server->hasTerminated());
        pump = new ServerPump(server);
    }
    void TearDown() override
    {
        // The pump's timer calls the server through a plain pointer, so it has to go first.
        delete pump;
        delete server;
        // Unregistered before it is deleted, so that no lookup by name can find a dead facility.
        KTVPipeConduit::unregisterFacility(QStringLiteral("test"));
        delete facility;
    }
    // A raw connection whose reads do not block.
    int connectRaw()
    {
        // Kept in 'clients' so the descriptor stays open after this returns; clearing that vector
        // is how a test makes its clients vanish.
        auto* client = new KTVPipeClient;
        clients.emplace_back(client);
        if (client->connectTo(QStringLiteral("input")) != KTVPipeClient::Answered) return -1;
        ::fcntl(client->descriptor(), F_SETFL, O_NONBLOCK);
        return client->descriptor();
    }
    static void sendAll(int fd, const QByteArray& bytes)
    {
        // A fatal assertion leaves only this helper: the test is marked as failed, but the caller
        // carries on.
        ASSERT_EQ(::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL), bytes.size());
    }
    // Waits until the server closes the connection; what it sent before.
    static bool closedByServer(int fd, int limitMs, QByteArray* received = nullptr)
    {
        bool closed = false;
        // The server runs on this same thread, so a blocking read would keep it from ever closing
        // the connection.
        spinUntil(
            [&]() {
                char buffer[4096];
                ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got > 0 && received) received->append(buffer, static_cast<int>(got));
                // A server that closes with unread bytes in its socket can show up as a reset
                // instead of a plain end of stream, so both count as closed.
                if (got == 0 || (got < 0 && errno != EAGAIN)) closed = true;
                return closed;
            },
            limitMs);
        return closed;
    }
    // Sends a complete request from a separate process. That adds one Echo to facility->calls, so
    // tests that expect an empty list check it before calling this.
    bool othersStillServed()
    {
        ClientRun run = runKtvsend({QStringLiteral("input"), QStringLiteral("test.Echo"), QStringLiteral("k=v")});
        return run.exitCode == 0 && run.out.contains("k=v");
    }
    static QByteArray echoFrame(quint32 id = 1)
    {
        KTVPipePacket request(QStringLiteral("test.Echo"), nullptr, KTVPipe::Synchronous);
        request.setAttribute(QStringLiteral("title"), QStringLiteral("hello"));
        request.setAttribute(QStringLiteral("n"), 5);
        request.setAttribute(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        return KTVPipeFrame::encode(KTVPipeWire::Request, id, 0, request);
    }

    PipeFolder folder;
    TestFacility* facility = nullptr;
    KTVPipeServer* server = nullptr;
    ServerPump* pump = nullptr;
    std::vector<std::unique_ptr<KTVPipeClient>> clients;
};

// Takes the frame by value, so the caller's good frame stays intact for the next case.
QByteArray withU32(QByteArray frame, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, frame.data() + offset);
    return frame;
}

TEST_F(PipeInputTest, MalformedFramesCloseTheirConnectionAtOnceAndReachNoFacility)
{
    // In this frame the total length is at offset 0, the version at 4 and the kind at 6. The
    // 16-byte header is followed by the name's length at 16, the 9 bytes of "test.Echo" at 20 and
    // the attribute count at 29, which is the 16 + 4 + 9 used below.
    const QByteArray good = echoFrame();
    // The name's length is the first word after the header.
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray badUtf8 = good;
    // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte, so the name is not
    // valid UTF-8.
    badUtf8[16 + 4] = static_cast<char>(0xC3);
    badUtf8[16 + 5] = static_cast<char>(0x28);
    QByteArray trailing = good + QByteArray(3, 'x');
    // The length must cover the three extra bytes; otherwise they would be taken for the start of
    // another frame.
    trailing = withU32(trailing, 0, static_cast<quint32>(trailing.size()));
    // Each case spoils one property and leaves the rest valid, so a failure points at one check.
    // The count of 50, for example, stands in a frame that carries three attributes.
    const QList<Case> cases = {
        {"huge length", withU32(good, 0, 0xFFFFFFF0u)},
        {"length just over the limit", withU32(good, 0, KTVPipeWire::kMaxFrameSize + 1)},
        {"length shorter than the header", withU32(good, 0, 8)},
        {"unknown version", [&] { QByteArray b = good; b[4] = 9; return b; }()},
        {"a response sent to the server", [&] { QByteArray b = good; b[6] = 2; return b; }()},
        {"unknown kind", [&] { QByteArray b = good; b[6] = 7; return b; }()},
        {"name longer than the frame", withU32(good, 16, 0x7FFFFFFF)},
        {"attribute count over the limit", withU32(good, 16 + 4 + 9, 0xFFFFFFFFu)},
        {"attribute count beyond the data", withU32(good, 16 + 4 + 9, 50)},
        {"invalid UTF-8", badUtf8},
        {"bytes after the packet", trailing},
        {"name without a code", [&] {
             // The frame itself is well formed; only the name lacks the dot that separates
             // facility from code.
             KTVPipePacket p(QStringLiteral("test"), nullptr, KTVPipe::Synchronous);
             return KTVPipeFrame::encode(KTVPipeWire::Request, 1, 0, p);
         }()},
    };
    for (const Case& c : cases) {
        int fd = connectRaw();
        ASSERT_GE(fd, 0);
        sendAll(fd, c.bytes);
        QElapsedTimer clock;
        clock.start();
        QByteArray received;
        EXPECT_TRUE(closedByServer(fd, 2000, &received)) << c.what;
        // Stays well under the 3000 ms allowed for half-sent frames, so the close must come from
        // rejecting the frame and not from that deadline.
        EXPECT_LT(clock.elapsed(), 1500) << c.what;
        // The offender gets no failure answer, just the end of its connection.
        EXPECT_TRUE(received.isEmpty()) << c.what;
    }
    EXPECT_TRUE(facility->calls.isEmpty());
    EXPECT_TRUE(othersStillServed());
}

TEST_F(PipeInputTest, HalfSentFrameHoldsOnlyItsOwnConnectionAndIsDroppedWithinSeconds)
{
    const QByteArray good = echoFrame();
    int truncated = connectRaw();
    // Three ways to be incomplete: half of the bytes, a length claiming 500 more than were sent,
    // and three bytes that do not even finish the length field.
    sendAll(truncated, good.left(good.size() / 2));
    int beyond = connectRaw();
    sendAll(beyond, withU32(good, 0, static_cast<quint32>(good.size() + 500)));
    int headerOnly = connectRaw();
    sendAll(headerOnly, good.left(3));

    // Must succeed while the three incomplete frames are still waiting.
    EXPECT_TRUE(othersStillServed());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(closedByServer(truncated, 6000));
    EXPECT_TRUE(closedByServer(beyond, 6000));
    EXPECT_TRUE(closedByServer(headerOnly, 6000));
    // The deadlines run side by side, so all three closes fit into 5 seconds; one after another
    // they would need about 9.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(facility->calls.size(), 1);  // the Echo of the other client only
}

TEST_F(PipeInputTest, FramesStandAloneAndMayComeInPieces)
{
    // A recorded frame sent again on a new connection is a new request; one
    // sent byte by byte is the same request.
    const QByteArray frame = echoFrame(77);
    for (int round = 0; round < 2; ++round) {
        int fd = connectRaw();
        sendAll(fd, frame);
        QByteArray received;
        spinUntil([&]() {
            char buffer[4096];
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got > 0) received.append(buffer, static_cast<int>(got));
            // The length counts the header too and is read only once 16 bytes are in, so the
            // comparison never looks at missing data.
            return received.size() >= 16 && received.size() >= static_cast<int>(qFromLittleEndian<quint32>(received.constData()));
        });
        KTVPipeFrameReader reader;
        reader.append(received.constData(), static_cast<size_t>(received.size()));
        KTVPipeFrame answer;
        ASSERT_EQ(reader.next(answer), KTVPipeFrameReader::Complete);
        EXPECT_EQ(answer.kind, KTVPipeWire::Response);
        // The answer carries the id of its request, which is how a client matches the two.
        EXPECT_EQ(answer.id, 77u);
        EXPECT_EQ(answer.packet->attributeAsString(QStringLiteral("title")), QStringLiteral("hello"));
    }
    int slow = connectRaw();
    for (char byte : frame) {
        sendAll(slow, QByteArray(1, byte));
        // Lets the server read between the bytes, so the frame really arrives in pieces.
        QCoreApplication::processEvents();
    }
    // Two whole frames and the slow one make three calls.
    ASSERT_TRUE(spinUntil([&]() { return facility->calls.size() == 3; }));
}

TEST_F(PipeInputTest, FrameInTwoPiecesIsServedOnAServerThatHasRunForAWhile)
{
    // The half-sent frame deadline counts from the frame's first byte, not
    // from when the server began polling.
    spinUntil([]() { return false; }, 3500);
    // The 3.5 seconds just spent exceed the 3-second deadline, so a frame start wrongly counted
    // from the beginning would drop this connection during the pause below.
    const QByteArray frame = echoFrame(5);
    int fd = connectRaw();
    sendAll(fd, frame.left(frame.size() / 2));
    // A condition that never holds makes this a plain wait in which the server keeps polling.
    spinUntil([]() { return false; }, 200);
    sendAll(fd, frame.mid(frame.size() / 2));
    EXPECT_TRUE(spinUntil([&]() { return facility->calls.size() == 1; }, 5000));
}

TEST_F(PipeInputTest, RandomBytesNeverCrashTheServerOrReachAFacility)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int i = 0; i < 40; ++i) {
        int fd = connectRaw();
        QByteArray junk(static_cast<int>(random() % 300 + 1), Qt::Uninitialized);
        for (char& c : junk) c = static_cast<char>(random());
        // Keep the length plausible now and then, so the packet decoder sees junk too.
        if (i % 2 == 0 && junk.size() >= 16) {
            // Writes the true size as length, then 1 as version and 1 as kind, so the header
            // passes and the random rest reaches the packet decoder.
            qToLittleEndian<quint32>(static_cast<quint32>(junk.size()), junk.data());
            qToLittleEndian<quint16>(1, junk.data() + 4);
            qToLittleEndian<quint16>(1, junk.data() + 6);
        }
        // Ending the sending side afterwards lets the server see the end of the stream, so short
        // junk need not wait for the half-sent frame deadline.
        sendAll(fd, junk);
        ::shutdown(fd, SHUT_WR);
    }
    // The clients are still held here, so the count can reach 0 only if the server drops the
    // sessions itself.
    ASSERT_TRUE(spinUntil([&]() { return server->sessionCount() == 0; }, 8000));
    EXPECT_TRUE(facility->calls.isEmpty());
    EXPECT_TRUE(othersStillServed());
}

TEST_F(PipeInputTest, ClientThatVanishesMidRequestLeavesTheServerServing)
{
    int fd = connectRaw();
    KTVPipePacket later(QStringLiteral("test.Later"), nullptr, KTVPipe::Synchronous);
    sendAll(fd, KTVPipeFrame::encode(KTVPipeWire::Request, 5, 0, later));
    // The request has to reach the handler before the client goes; otherwise nothing would be
    // waiting for an answer.
    ASSERT_TRUE(spinUntil([&]() { return facility->later.size() == 1; }));
    clients.clear();  // the client goes away while its request waits
    int halfway = connectRaw();
    // Twenty bytes are the header and the name's length, so the second client vanishes in the
    // middle of a frame.
    sendAll(halfway, echoFrame().left(20));
    clients.clear();
    // The count falls to 0 although the facility still holds a reference to the first session.
    ASSERT_TRUE(spinUntil([&]() { return server->sessionCount() == 0; }));
    // The late answer finds nobody; nothing breaks.
    EXPECT_FALSE(KTVPipeFacility::sendResponse(facility->later[0].first, facility->later[0].second, nullptr));
    EXPECT_TRUE(othersStillServed());
}

TEST_F(PipeInputTest, PeerOfAnotherUserIdIsRefusedEvenWhenTheFolderIsOpened)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user with setpriv";
    // Someone opened the folder and the socket to everybody.
    const QString pipeFolder = folder.path() + QStringLiteral("/ktvpipe");
    ::chmod(folder.path().toLocal8Bit().constData(), 0755);
    ::chmod(pipeFolder.toLocal8Bit().constData(), 0777);
    ::chmod(server->socketPath().toLocal8Bit().constData(), 0777);
    // With the file modes opened, a refusal has to come from the server itself. A failed connect
    // or a timeout ends the script with a nonzero exit code, so "closed" is printed only when the
    // connection was made and then ended without data.
    const QString script = QStringLiteral(
        "import socket,sys\n"
        "s=socket.socket(socket.AF_UNIX)\n"
        "s.connect(sys.argv[1])\n"
        "s.settimeout(5)\n"
        // The server may refuse and close before the frame is sent.
        "try:\n"
        "    s.sendall(bytes.fromhex(sys.argv[2]))\n"
        "    data=s.recv(100)\n"
        "except (ConnectionResetError, BrokenPipeError):\n"
        "    data=b''\n"
        "except Exception as e:\n"
        "    print('error', e); sys.exit(3)\n"
        "print('answered' if data else 'closed')\n");
    // Clearing the supplementary groups matters because root's groups would otherwise stay with
    // the new user id.
    ClientRun run = runProgram(QStringLiteral("setpriv"),
                               {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), QStringLiteral(TEST_PYTHON), QStringLiteral("-c"),
                                script, server->socketPath(), QString::fromLatin1(echoFrame().toHex())});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), QByteArray("closed"));
    EXPECT_TRUE(facility->calls.isEmpty());
    EXPECT_TRUE(othersStillServed());
}

// A bounded random run of the frame reader: random bytes and mutations of
// valid frames, fed in random pieces. No crash, and every frame it accepts
// decodes to a packet that encodes again within the limits.
TEST(PipeFrameReaderFuzz, BoundedRandomInput)
{
    // The seed fixes the sequence of inputs, but the loop is bounded by time, so how far it gets
    // differs between runs.
    std::mt19937 random(987654321);
    KTVPipePacket seed(QStringLiteral("vorq.ErrorDialog"), nullptr, KTVPipe::Synchronous);
    seed.setAttribute(QStringLiteral("title"), QStringLiteral("T\u00eftle"));
    seed.setAttribute(QStringLiteral("button_count"), 3);
    // The empty entry and the non-ASCII title put edge cases into the valid frame that the
    // mutations start from.
    seed.setAttribute(QStringLiteral("list"), QStringList{QStringLiteral("x"), QString()});
    const QByteArray valid = KTVPipeFrame::encode(KTVPipeWire::Request, 9, 0, seed);
    QElapsedTimer clock;
    clock.start();
    long iterations = 0, accepted = 0;
    while (clock.elapsed() < 2000) {
        // Two frames in a row also exercise how the reader goes on after the first. When no
        // mutation is drawn both stay valid, which keeps 'accepted' above 0.
        QByteArray input = valid + valid;
        int mutations = static_cast<int>(random() % 6);
        for (int m = 0; m < mutations; ++m) {
            // The size cannot reach 0 here: at most five mutations remove at most seven bytes
            // each, 35 in all, and the two frames are longer than that.
            int at = static_cast<int>(random() % static_cast<unsigned>(input.size()));
            switch (random() % 4) {
            case 0: input[at] = static_cast<char>(random()); break;
            case 1: input.remove(at, static_cast<int>(random() % 8)); break;
            case 2: input.insert(at, QByteArray(static_cast<int>(random() % 8), static_cast<char>(random()))); break;
            // Overwrites a whole word, often a length or count. The modulo keeps all four bytes
            // inside: with 100 bytes, position 98 rounds down to 96 and wraps to 0, while 95
            // becomes 92 and ends at byte 95.
            default: qToLittleEndian<quint32>(static_cast<quint32>(random()), input.data() + (at & ~3) % (input.size() - 4)); break;
            }
        }
        if (iterations % 7 == 0) {
            // Every seventh round drops the valid frames for up to 199 random bytes; with 0 bytes
            // the feeding loop is skipped.
            input = QByteArray(static_cast<int>(random() % 200), Qt::Uninitialized);
            for (char& c : input) c = static_cast<char>(random());
        }
        // A new reader each round, so a malformed input cannot affect the next one.
        KTVPipeFrameReader reader;
        int offset = 0;
        while (offset < input.size()) {
            int piece = static_cast<int>(random() % 40) + 1;
            piece = qMin(piece, input.size() - offset);
            reader.append(input.constData() + offset, static_cast<size_t>(piece));
            offset += piece;
            KTVPipeFrame frame;
            KTVPipeFrameReader::Result r;
            // One piece may finish a frame while bytes of the next are already in, so frames are
            // taken until the reader has no whole one left.
            while ((r = reader.next(frame)) == KTVPipeFrameReader::Complete) {
                ++accepted;
                ASSERT_NE(frame.packet, nullptr);
                ASSERT_FALSE(KTVPipeFrame::encode(frame.kind, frame.id, frame.status, *frame.packet).isEmpty());
            }
            // After malformed data the rest of this input is abandoned, as the server drops such a
            // connection.
            if (r == KTVPipeFrameReader::Malformed) break;
        }
        ++iterations;
    }
    RecordProperty("iterations", static_cast<int>(iterations));
    // Guards against a run that passes because it tested almost nothing.
    EXPECT_GT(iterations, 1000);
    EXPECT_GT(accepted, 0);
}

}  // namespace
