// The ping layer against a ping of the test's own, first on PATH: what it
// passes, what it returns, the time limit, and events served meanwhile.
#include "tsplatform/Ping.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

namespace {

// A "ping" that records its arguments, one a line, and then acts on the
// host: "up" answers with a TTL line, "slow" sleeps, anything else prints
// a line without one.
const char kFakePing[] = R"(#!/bin/sh
dir=$(dirname "$0")
for a in "$@"; do printf '%s\n' "$a"; done > "$dir/args"
echo $$ > "$dir/pid"
case "$3" in
  up) echo "PING up (127.0.0.1) 56(84) bytes of data."
      echo "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.03 ms" ;;
  slow) exec sleep 30 ;;
  *) echo "no answer from $3" ;;
esac
)";

class PingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile script(dir.filePath(QStringLiteral("ping")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kFakePing);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()) + ":" + oldPath);
    }
    void TearDown() override { qputenv("PATH", oldPath); }
    QString read(const QString& name) const
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QTemporaryDir dir;
    QByteArray oldPath;
};

TEST_F(PingTest, PassesTwoEchoRequestsAndTheHostAsSeparateArgumentsAndReturnsTheOutput)
{
    tsplatform::PingRun run = tsplatform::RunPing(QStringLiteral("up"), 10000);
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.output.contains(QStringLiteral("ttl=64")));
    EXPECT_EQ(read(QStringLiteral("args")), QStringLiteral("-c\n2\nup\n"));

    // No command interpreter: blanks and shell syntax reach ping as one argument.
    const QString odd = QStringLiteral("a b;touch ") + dir.filePath(QStringLiteral("injected"));
    run = tsplatform::RunPing(odd, 10000);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(read(QStringLiteral("args")), QStringLiteral("-c\n2\n") + odd + QStringLiteral("\n"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("injected"))));
}

TEST_F(PingTest, HostsThatArePingedNeverAreRefusedWithoutStartingIt)
{
    for (const QString& host : {QString(), QStringLiteral("www.example.invalid"), QStringLiteral("INVALID."),
                                QStringLiteral("-f")}) {
        tsplatform::PingRun run = tsplatform::RunPing(host, 10000);
        EXPECT_FALSE(run.finished) << host.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("args")))) << host.toStdString();
    }
}

TEST_F(PingTest, NoPingProgramIsNotFinished)
{
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("nothing-here"))));
    EXPECT_FALSE(tsplatform::RunPing(QStringLiteral("up"), 10000).finished);
}

TEST_F(PingTest, APingPastTheLimitIsKilledWhileEventsKeepFlowing)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&]() { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    tsplatform::PingRun run = tsplatform::RunPing(QStringLiteral("slow"), 400);
    const qint64 elapsed = clock.elapsed();
    EXPECT_FALSE(run.finished);
    EXPECT_GE(elapsed, 400);
    EXPECT_LT(elapsed, 10000);
    EXPECT_GE(ticks, 5) << "the timer was not served while ping ran";
    const pid_t pid = read(QStringLiteral("pid")).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "ping outlived the call";
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
