// Run options and the two diagnostic logs.
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CInternalData.h"
#include "CPortalData.h"
#include "WendmarkTestSupport.h"

namespace {

// Reaches the measurement times, which the run sets from the clock.
class TimedInternalData : public CInternalData {
public:
    void setConnectTimes(const QTime& start, const QTime& end)
    {
        connectStart = start;
        connectEnd = end;
    }
    QTime start() const { return connectStart; }
};

class InternalData : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        data.setLogFolder(folder.path() + QLatin1Char('/'));
    }
    // A new file each time: Qt's settings keep a file they read before when
    // its size and time stamp did not change.
    QString optionsFile(const QByteArray& group)
    {
        const QString path = folder.filePath(QStringLiteral("options%1.ini").arg(++files));
        wdtest::writeAll(path, "[Run]\n" + group);
        data.setOptionsFilePath(path);
        return path;
    }
    QByteArray log(const char* name) { return wdtest::readAll(folder.filePath(QLatin1String(name))); }

    QTemporaryDir folder;
    TimedInternalData data;
    int files = 0;
};

TEST_F(InternalData, TimeOutOptionValues)
{
    const struct {
        const char* text;
        qint32 ms;
    } cases[] = {
        {"30", 30000},      {"-30", 30000},     {"abc", 0},          {"0", 0},
        {" 7 ", 7000},      {"2147483", 2147483000}, {"2147484", 2147483000},
        {"-99999999999999999999999", 2147483000},
    };
    for (const auto& c : cases) {
        data.setTimeOutSeconds(QStringLiteral("5"));
        optionsFile(QByteArray("TimeOut=") + c.text + "\n");
        data.readOptions(QStringLiteral("Run"));
        EXPECT_EQ(data.getTimeOut(), c.ms) << c.text;
        EXPECT_EQ(data.isTimeOutSet(), c.ms != 0) << c.text;
    }
    // Absent or empty keeps what was there.
    for (const QByteArray& group : {QByteArray(), QByteArray("TimeOut=\n")}) {
        data.setTimeOutSeconds(QStringLiteral("12"));
        optionsFile(group);
        data.readOptions(QStringLiteral("Run"));
        EXPECT_EQ(data.getTimeOut(), 12000) << group.constData();
    }
}

TEST_F(InternalData, LogSwitchesOnlyTurnOn)
{
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"Y", true}, {"y", true}, {"1", true}, {"yes", false}, {"true", false}, {"2", false}, {"", false}};
    for (const auto& c : cases) {
        data.reset();
        optionsFile(QByteArray("benchmark=") + c.value + "\nnetworkstatus=" + c.value + "\n");
        data.readOptions(QStringLiteral("Run"));
        EXPECT_EQ(data.isBenchmarkEnabled(), c.on) << c.value;
        EXPECT_EQ(data.isNetworkStatusEnabled(), c.on) << c.value;
    }
    data.setBenchmarkEnabled(true);
    data.setNetworkStatusEnabled(true);
    optionsFile("benchmark=n\nnetworkstatus=0\n");
    data.readOptions(QStringLiteral("Run"));
    EXPECT_TRUE(data.isBenchmarkEnabled());
    EXPECT_TRUE(data.isNetworkStatusEnabled());

    // Another group, or no file at all, changes nothing.
    data.reset();
    data.setTimeOutSeconds(QStringLiteral("3"));
    optionsFile("benchmark=y\nTimeOut=9\n");
    data.readOptions(QStringLiteral("Other"));
    data.setOptionsFilePath(folder.filePath(QStringLiteral("missing.ini")));
    data.readOptions(QStringLiteral("Run"));
    EXPECT_FALSE(data.isBenchmarkEnabled());
    EXPECT_EQ(data.getTimeOut(), 3000);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("missing.ini"))));
}

TEST_F(InternalData, NetworkStatusLinesAreUtf8WithCrLfAndFlushed)
{
    wdtest::writeAll(folder.filePath(QStringLiteral("WDNetworkStatus.txt")), "earlier\r\n");
    EXPECT_FALSE(data.writeNetworkStatus(QStringLiteral("off")));
    data.setNetworkStatusEnabled(true);
    EXPECT_TRUE(data.writeNetworkStatus(QStringLiteral("Has network")));
    EXPECT_TRUE(data.writeNetworkStatus(QString::fromUtf8("Proxy: gr\xC3\xBC\xC3\x9F" "e")));
    // A line feed inside a message is written as CR LF like the line end.
    EXPECT_TRUE(data.writeNetworkStatus(QStringLiteral("Proxy: a\nb\r\nc")));
    // Read while the file is still open: every line is flushed.
    EXPECT_EQ(log("WDNetworkStatus.txt"),
              QByteArray("earlier\r\nHas network\r\nProxy: gr\xC3\xBC\xC3\x9F" "e\r\nProxy: a\r\nb\r\nc\r\n"));
}

TEST_F(InternalData, UnwritableLogFolderSwitchesTheLogOff)
{
    // A folder below a regular file cannot be made, not even by root.
    wdtest::writeAll(folder.filePath(QStringLiteral("plain")), "x");
    data.setLogFolder(folder.filePath(QStringLiteral("plain/logs/")));
    data.setNetworkStatusEnabled(true);
    data.setBenchmarkEnabled(true);
    EXPECT_FALSE(data.writeNetworkStatus(QStringLiteral("first")));
    EXPECT_FALSE(data.isNetworkStatusEnabled());
    EXPECT_FALSE(data.writeNetworkStatus(QStringLiteral("second")));
    data.setConnectTimes(QTime(10, 0, 0), QTime(10, 0, 1));
    data.writeConnectTiming();
    EXPECT_FALSE(data.isBenchmarkEnabled());

    // Switched on again with a usable folder, the log works.
    data.setLogFolder(folder.path() + QLatin1Char('/'));
    data.setNetworkStatusEnabled(true);
    EXPECT_TRUE(data.writeNetworkStatus(QStringLiteral("third")));
    EXPECT_EQ(log("WDNetworkStatus.txt"), QByteArray("third\r\n"));
}

// A log folder may be one others can write: a name there that is a link
// (to nothing, or to a file) or a second name of a file is never written
// through, and the log is switched off.
TEST_F(InternalData, LogsAreNeverWrittenThroughALink)
{
    const QString target = folder.filePath(QStringLiteral("target.txt"));
    const QString kept = folder.filePath(QStringLiteral("kept.txt"));
    wdtest::writeAll(kept, "kept\n");
    const struct {
        const char* what;
        QString to;
        bool hard;
    } cases[] = {
        {"dangling link", target, false},
        {"link to a file", kept, false},
        {"second name", kept, true},
    };
    for (const auto& c : cases) {
        for (const char* name : {"WDNetworkStatus.txt", "WDLumoBenchmark.txt"}) {
            const QString path = folder.filePath(QLatin1String(name));
            QFile::remove(path);
            if (c.hard)
                ASSERT_EQ(::link(QFile::encodeName(c.to).constData(), QFile::encodeName(path).constData()), 0);
            else
                ASSERT_TRUE(QFile::link(c.to, path));
        }
        data.reset();
        data.setLogFolder(folder.path() + QLatin1Char('/'));
        data.setNetworkStatusEnabled(true);
        data.setBenchmarkEnabled(true);
        EXPECT_FALSE(data.writeNetworkStatus(QStringLiteral("line"))) << c.what;
        EXPECT_FALSE(data.isNetworkStatusEnabled()) << c.what;
        data.setConnectTimes(QTime(10, 0, 0), QTime(10, 0, 1));
        data.writeConnectTiming();
        EXPECT_FALSE(data.isBenchmarkEnabled()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(target)) << c.what;
        EXPECT_EQ(wdtest::readAll(kept), QByteArray("kept\n")) << c.what;
    }
}

TEST_F(InternalData, ConnectTimingLines)
{
    data.setConnectTimes(QTime(14, 2, 11), QTime(14, 2, 13, 45));
    data.writeConnectTiming();  // log off: nothing
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("WDLumoBenchmark.txt"))));

    data.setBenchmarkEnabled(true);
    data.setConnectTimes(QTime(14, 2, 11), QTime(14, 2, 13, 45));
    data.writeConnectTiming();
    EXPECT_EQ(data.start(), QTime(0, 0, 0, 0));
    data.writeConnectTiming();  // measurement consumed: no second line
    // Started at midnight to the second: not a measurement.
    data.setConnectTimes(QTime(0, 0, 0, 500), QTime(0, 0, 2));
    data.writeConnectTiming();
    // Across midnight the two times of day give a negative duration.
    data.setConnectTimes(QTime(23, 59, 59), QTime(0, 0, 1));
    data.writeConnectTiming();
    EXPECT_EQ(log("WDLumoBenchmark.txt"),
              QByteArray("14:02:11 14:02:13\t\t2045ms\r\n23:59:59 00:00:01\t\t-86398000ms\r\n"));
}

TEST_F(InternalData, MarksFollowTheClockOnlyWhileTheLogIsOn)
{
    data.markConnectStart();
    EXPECT_EQ(data.start(), QTime(0, 0, 0, 0));
    data.setBenchmarkEnabled(true);
    const QTime before = QTime::currentTime();
    data.markConnectStart();
    data.markConnectEnd();
    EXPECT_GE(before.msecsTo(data.start()), 0);
    EXPECT_LT(before.msecsTo(data.start()), 5000);
}

TEST_F(InternalData, ResetClosesTheLogsAndKeepsThePortal)
{
    CPortalData portal;
    data.setPortalData(&portal);
    data.setStartPage(QStringLiteral("Welcome.html"));
    data.setPageParameter(QStringLiteral("%2Ftmp"));
    data.setNetworkStatusEnabled(true);
    data.setTimeOutSeconds(QStringLiteral("4"));
    ASSERT_TRUE(data.writeNetworkStatus(QStringLiteral("one")));
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("WDNetworkStatus.txt"))));
    data.reset();
    EXPECT_EQ(data.getPortalData(), &portal);
    EXPECT_TRUE(data.getStartPage().isEmpty());
    EXPECT_TRUE(data.getPageParameter().isEmpty());
    EXPECT_TRUE(data.getLogFolder().isEmpty());
    EXPECT_FALSE(data.isNetworkStatusEnabled());
    EXPECT_FALSE(data.isTimeOutSet());
    // The old (removed) file was closed: a new one is opened by name.
    data.setLogFolder(folder.path() + QLatin1Char('/'));
    data.setNetworkStatusEnabled(true);
    ASSERT_TRUE(data.writeNetworkStatus(QStringLiteral("two")));
    EXPECT_EQ(log("WDNetworkStatus.txt"), QByteArray("two\r\n"));
}

}  // namespace
