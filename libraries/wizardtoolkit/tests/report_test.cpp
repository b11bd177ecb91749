// The XML error report: layout, optional blocks, escaping, damaged files,
// and appends from several threads and processes.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CBERErrorLog.h"
#include "CBERErrorRecord.h"
#include "CPortalData.h"
#include "WDDeploymentSettings.h"
#include "WendmarkTestSupport.h"

namespace {

wdtest::ReportFolderSetup gReportFolderSetup;

QString reportPath() { return CBERErrorLog::reportFolder() + QStringLiteral("WDBERReport.log"); }

const QByteArray kClosing = "</ber:BERReports>\r\n";

class Report : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Children append to their parent's report.
        if (std::getenv("WENDMARK_TEST_CHILD") != nullptr) return;
        QFile::remove(reportPath());
        for (const QString& kept : QDir(CBERErrorLog::reportFolder()).entryList({QStringLiteral("WDBERReport-kept-*")}))
            QFile::remove(CBERErrorLog::reportFolder() + kept);
    }

    static void fullRecord(CBERErrorRecord& record, const QString& code)
    {
        record.setFullProductInfo(QStringLiteral("WZS"), QStringLiteral("en_US"), QStringLiteral("10"),
                                  QStringLiteral("0"), QStringLiteral("37"), QLatin1Char('a'));
        record.setErrorInfo(QStringLiteral("http://h.invalid/p"), code, QStringLiteral("message"));
        record.setPropertyInfo(QStringLiteral("name"), QStringLiteral("value"));
    }

    static QByteArray report() { return wdtest::readAll(reportPath()); }
};

TEST_F(Report, FolderIsTheCommonVorqFolder)
{
    const QString expected = QDir(QString::fromLocal8Bit(std::getenv("PROGRAMDATA")) +
                                  QStringLiteral("/Tessarin/Vorq")).absolutePath() + QStringLiteral("/");
    EXPECT_EQ(CBERErrorLog::reportFolder().toStdString(), expected.toStdString());
}

TEST_F(Report, FirstAppendWritesPrologRecordAndClosingLine)
{
    CBERErrorRecord record;
    fullRecord(record, QStringLiteral("Timeout"));
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
    const QByteArray bytes = report();
    const QByteArray ns = WDDeploymentSettings::instance().reportNamespace().toUtf8();
    const QByteArray expectedHead =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<ber:BERReports xsi:schemaLocation=\"" + ns + " BackofficeErrorReporting-1.0.xsd\" xmlns:ber=\"" + ns +
        "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
        "\t<ber:BERReport>\r\n"
        "\t\t<ber:ReportTimestamp>";
    ASSERT_TRUE(bytes.startsWith(expectedHead)) << bytes.toStdString();
    const QByteArray stamp = bytes.mid(expectedHead.size(), 19);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                    .match(QString::fromLatin1(stamp)).hasMatch()) << stamp.toStdString();
    const QByteArray expectedTail =
        "</ber:ReportTimestamp>\r\n"
        "\t\t<ber:ProductInfoType>\r\n"
        "\t\t\t<ber:ProductLine>WZS</ber:ProductLine>\r\n"
        "\t\t\t<ber:Release>10.0.37.a</ber:Release>\r\n"
        "\t\t\t<ber:Module>Wendmark</ber:Module>\r\n"
        "\t\t\t<ber:Language>en_US</ber:Language>\r\n"
        "\t\t</ber:ProductInfoType>\r\n"
        "\t\t<ber:ErrorInfoType>\r\n"
        "\t\t\t<ber:ServerURL>http://h.invalid/p</ber:ServerURL>\r\n"
        "\t\t\t<ber:ErrorCode>Timeout</ber:ErrorCode>\r\n"
        "\t\t\t<ber:ErrorMessage>message</ber:ErrorMessage>\r\n"
        "\t\t</ber:ErrorInfoType>\r\n"
        "\t\t<ber:PropertyInfoType>\r\n"
        "\t\t\t<ber:Property>\r\n"
        "\t\t\t\t<ber:Name>name</ber:Name>\r\n"
        "\t\t\t\t<ber:Value>value</ber:Value>\r\n"
        "\t\t\t</ber:Property>\r\n"
        "\t\t</ber:PropertyInfoType>\r\n"
        "\t</ber:BERReport>\r\n"
        "</ber:BERReports>\r\n";
    EXPECT_EQ(bytes.mid(expectedHead.size() + 19).toStdString(), expectedTail.toStdString());
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
}

TEST_F(Report, SecondAppendKeepsOneClosingLineAfterBothRecords)
{
    CBERErrorRecord first, second;
    fullRecord(first, QStringLiteral("first"));
    fullRecord(second, QStringLiteral("second"));
    ASSERT_EQ(CBERErrorLog::appendRecord(first), 0);
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
    ASSERT_EQ(CBERErrorLog::appendRecord(second), 0);
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
    const QByteArray bytes = report();
    EXPECT_EQ(wdtest::count(bytes, "</ber:BERReports>"), 1);
    EXPECT_TRUE(bytes.endsWith(kClosing));
    EXPECT_EQ(wdtest::count(bytes, "<?xml"), 1);
    EXPECT_EQ(wdtest::count(bytes, "\t<ber:BERReport>\r\n"), 2);
    const int a = bytes.indexOf("<ber:ErrorCode>first</ber:ErrorCode>");
    const int b = bytes.indexOf("<ber:ErrorCode>second</ber:ErrorCode>");
    EXPECT_GE(a, 0);
    EXPECT_GT(b, a);
    // Every line ends in CR LF.
    EXPECT_EQ(wdtest::count(bytes, "\n"), wdtest::count(bytes, "\r\n"));
}

TEST_F(Report, OptionalBlocksFollowTheirKeyField)
{
    struct Case {
        const char* name;
        bool productLine, serverUrl, propertyName;
    };
    const Case cases[] = {
        {"none", false, false, false},
        {"product only", true, false, false},
        {"error only", false, true, false},
        {"property only", false, false, true},
        {"all", true, true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        CBERErrorRecord record;
        // The other fields are set every time: only the key field decides.
        record.setFullProductInfo(c.productLine ? QStringLiteral("WZS") : QString(), QStringLiteral("de_DE"),
                                  QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QChar());
        record.setErrorInfo(c.serverUrl ? QStringLiteral("http://x.invalid/") : QString(), QStringLiteral("Code"),
                            QStringLiteral("Message"));
        record.setPropertyInfo(c.propertyName ? QStringLiteral("Prop") : QString(), QStringLiteral("Val"));
        ASSERT_EQ(CBERErrorLog::appendRecord(record), 0) << c.name;
        const QByteArray bytes = report();
        EXPECT_EQ(bytes.contains("<ber:ProductInfoType>"), c.productLine) << c.name;
        EXPECT_EQ(bytes.contains("<ber:ErrorInfoType>"), c.serverUrl) << c.name;
        EXPECT_EQ(bytes.contains("<ber:PropertyInfoType>"), c.propertyName) << c.name;
        EXPECT_TRUE(bytes.contains("<ber:ReportTimestamp>")) << c.name;
        if (c.productLine) {
            EXPECT_TRUE(bytes.contains("<ber:Release>1.2.3.</ber:Release>")) << c.name;
        }
        EXPECT_EQ(wdtest::xmlProblems(reportPath()), "") << c.name;
    }
    // Empty leaves inside a written block stay, with empty text.
    SetUp();
    CBERErrorRecord record;
    record.setErrorInfo(QStringLiteral("u"), QString(), QString());
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
    EXPECT_TRUE(report().contains("\t\t\t<ber:ErrorCode></ber:ErrorCode>\r\n\t\t\t<ber:ErrorMessage></ber:ErrorMessage>\r\n"));
}

TEST_F(Report, TextsAreEscapedOnceAndPlaceholdersKept)
{
    CBERErrorRecord record;
    record.setErrorInfo(QStringLiteral("http://h.invalid/a?x=1&y=<2>"), QStringLiteral("Code \"%1\""),
                        QStringLiteral("%1 of %2 failed & 'stopped'"));
    record.setPropertyInfo(QStringLiteral("/uri/resolve?ids=a&b<c"), QStringLiteral("%1"));
    EXPECT_EQ(record.ServerURL().toStdString(), "http://h.invalid/a?x=1&amp;y=&lt;2&gt;");
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
    const QByteArray bytes = report();
    EXPECT_TRUE(bytes.contains("<ber:ServerURL>http://h.invalid/a?x=1&amp;y=&lt;2&gt;</ber:ServerURL>"));
    EXPECT_TRUE(bytes.contains("<ber:ErrorCode>Code &quot;%1&quot;</ber:ErrorCode>"));
    EXPECT_TRUE(bytes.contains("<ber:ErrorMessage>%1 of %2 failed &amp; &apos;stopped&apos;</ber:ErrorMessage>"));
    EXPECT_TRUE(bytes.contains("<ber:Name>/uri/resolve?ids=a&amp;b&lt;c</ber:Name>"));
    EXPECT_TRUE(bytes.contains("<ber:Value>%1</ber:Value>"));
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
}

TEST_F(Report, TextsAreWrittenAsUtf8AndControlCharactersCannotBreakTheFile)
{
    CBERErrorRecord record;
    QString message = QStringLiteral("gr\u00fc\u00dfe \u20ac ");
    message += QChar(0x01);
    message += QChar(0xD800);  // a lone surrogate
    record.setErrorInfo(QStringLiteral("u"), QStringLiteral("c"), message);
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
    EXPECT_TRUE(report().contains(QStringLiteral("gr\u00fc\u00dfe \u20ac \ufffd\ufffd").toUtf8()));
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
}

TEST_F(Report, RecordSettersComposeReleaseAndClearOnlyErrorFields)
{
    CBERErrorRecord record;
    record.setProductInfo(QStringLiteral("WZS"), QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("fr_FR"));
    EXPECT_EQ(record.Release().toStdString(), "10.0");
    record.setFullProductInfo(QStringLiteral("WZS"), QStringLiteral("en_US"), QStringLiteral("10"),
                              QStringLiteral("0"), QStringLiteral("37"), QLatin1Char('a'));
    EXPECT_EQ(record.Release().toStdString(), "10.0.37.a");
    record.setFullProductInfo(QStringLiteral("WZS"), QStringLiteral("en_US"), QStringLiteral("%1"),
                              QStringLiteral("0"), QStringLiteral("37"), QChar());
    EXPECT_EQ(record.Release().toStdString(), "%1.0.37.");
    record.setErrorInfo(QStringLiteral("a&b<c"), QStringLiteral("e&"), QStringLiteral("m<"));
    EXPECT_EQ(record.ServerURL().toStdString(), "a&amp;b&lt;c");
    EXPECT_EQ(record.ErrorCode().toStdString(), "e&");
    EXPECT_EQ(record.ErrorMessage().toStdString(), "m<");
    record.setPropertyInfo(QStringLiteral("n"), QStringLiteral("v"));
    record.clearErrorInfo();
    EXPECT_TRUE(record.ServerURL().isEmpty() && record.ErrorCode().isEmpty() && record.ErrorMessage().isEmpty() &&
                record.PropertyName().isEmpty() && record.PropertyValue().isEmpty());
    EXPECT_EQ(record.ProductLine().toStdString(), "WZS");
    EXPECT_EQ(record.Language().toStdString(), "en_US");
    EXPECT_EQ(record.Release().toStdString(), "%1.0.37.");
}

TEST_F(Report, PortalDataReportsTheRunWithItsLocaleAndVersion)
{
    CPortalData portal;
    portal.setProductLine(QStringLiteral("WZS"));
    portal.setProductVersion(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"));
    portal.setVersionLetter(QLatin1Char('a'));
    portal.setLocale(QStringLiteral("pt_BR"));
    portal.reportError(QStringLiteral("http://h.invalid/x?a=1&b=2"), QStringLiteral("Timeout"), QString());
    portal.reportError(QStringLiteral("http://h.invalid/y"), QStringLiteral("Navigation Error"), QStringLiteral("404"));
    const QByteArray bytes = report();
    EXPECT_EQ(wdtest::count(bytes, "<ber:Release>1.0.0.a</ber:Release>"), 2);
    EXPECT_EQ(wdtest::count(bytes, "<ber:Language>pt_BR</ber:Language>"), 2);
    EXPECT_TRUE(bytes.contains("<ber:ServerURL>http://h.invalid/x?a=1&amp;b=2</ber:ServerURL>\r\n"
                               "\t\t\t<ber:ErrorCode>Timeout</ber:ErrorCode>\r\n"
                               "\t\t\t<ber:ErrorMessage></ber:ErrorMessage>"));
    EXPECT_TRUE(bytes.contains("<ber:ErrorCode>Navigation Error</ber:ErrorCode>\r\n"
                               "\t\t\t<ber:ErrorMessage>404</ber:ErrorMessage>"));
    EXPECT_FALSE(bytes.contains("PropertyInfoType"));
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
}

// A file whose end is not the closing line keeps every byte under a name
// of its own; the report starts again, well-formed.
TEST_F(Report, ATailThatIsNotTheClosingLineIsKeptAndTheReportStartsAnew)
{
    CBERErrorRecord record;
    fullRecord(record, QStringLiteral("kept"));
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
    const QByteArray whole = report();
    const QList<QByteArray> damaged = {
        whole.left(whole.size() - 40),                  // cut short inside the last record
        whole.left(whole.size() - 5),                   // cut short inside the closing line
        QByteArray("written by something else\r\n"),
        QByteArray("short"),
    };
    for (const QByteArray& original : damaged) {
        SetUp();
        wdtest::writeAll(reportPath(), original);
        CBERErrorRecord next;
        fullRecord(next, QStringLiteral("next"));
        ASSERT_EQ(CBERErrorLog::appendRecord(next), 0);
        const QByteArray now = report();
        EXPECT_EQ(wdtest::xmlProblems(reportPath()), "") << original.toStdString();
        EXPECT_EQ(wdtest::count(now, "\t<ber:BERReport>"), 1);
        EXPECT_TRUE(now.contains("<ber:ErrorCode>next</ber:ErrorCode>"));
        const QStringList kept =
            QDir(CBERErrorLog::reportFolder()).entryList({QStringLiteral("WDBERReport-kept-*.log")});
        ASSERT_EQ(kept.size(), 1) << original.toStdString();
        EXPECT_EQ(wdtest::readAll(CBERErrorLog::reportFolder() + kept.front()), original);
    }
}

TEST_F(Report, AClosingLineWithOtherLineEndsIsStillReplacedInPlace)
{
    CBERErrorRecord record;
    fullRecord(record, QStringLiteral("first"));
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
    QByteArray bytes = report();
    bytes.chop(kClosing.size());
    wdtest::writeAll(reportPath(), bytes + "</ber:BERReports>\n\n");
    fullRecord(record, QStringLiteral("second"));
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
    const QByteArray now = report();
    EXPECT_TRUE(now.startsWith(bytes));
    EXPECT_TRUE(now.endsWith(kClosing));
    EXPECT_EQ(wdtest::count(now, "\t<ber:BERReport>"), 2);
    EXPECT_EQ(wdtest::count(now, "</ber:BERReports>"), 1);
    EXPECT_TRUE(QDir(CBERErrorLog::reportFolder()).entryList({QStringLiteral("WDBERReport-kept-*")}).isEmpty());
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
}

// A disk that fills up in the middle of an append: the report stays the
// well-formed document it was, and once there is room again the next
// append keeps every earlier record. Runs in a private mount namespace on
// a small tmpfs.
TEST_F(Report, DISABLED_ChildOnAFullDisk)
{
    const std::string data = std::getenv("PROGRAMDATA");
    ASSERT_EQ(mount("tmpfs", data.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data) + QStringLiteral("/Tessarin/Vorq")));
    CBERErrorRecord record;
    fullRecord(record, QStringLiteral("first"));
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);

    const std::string filler = data + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);

    // The appends that still fit in the report's last block go in; the one
    // that does not fails as a whole.
    int records = 1;
    int result = 0;
    for (int i = 0; i < 100 && result == 0; ++i) {
        fullRecord(record, QStringLiteral("more"));
        result = CBERErrorLog::appendRecord(record);
        if (result == 0) ++records;
    }
    ASSERT_EQ(result, 1);
    QByteArray bytes = report();
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
    EXPECT_TRUE(bytes.endsWith(kClosing));
    EXPECT_EQ(wdtest::count(bytes, "\t<ber:BERReport>\r\n"), records);
    EXPECT_EQ(wdtest::count(bytes, "\t</ber:BERReport>\r\n"), records);

    ASSERT_EQ(unlink(filler.c_str()), 0);
    fullRecord(record, QStringLiteral("after"));
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
    bytes = report();
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
    EXPECT_EQ(wdtest::count(bytes, "\t<ber:BERReport>\r\n"), records + 1);
    EXPECT_TRUE(bytes.contains("<ber:ErrorCode>first</ber:ErrorCode>"));
    EXPECT_TRUE(bytes.contains("<ber:ErrorCode>after</ber:ErrorCode>"));
    EXPECT_TRUE(QDir(CBERErrorLog::reportFolder()).entryList({QStringLiteral("WDBERReport-kept-*")}).isEmpty());
}

TEST_F(Report, AFailedAppendOnAFullDiskLeavesAWholeReport)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    QTemporaryDir data;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("PROGRAMDATA", data.path().toLocal8Bit().constData(), 1);
        setenv("WENDMARK_TEST_CHILD", "1", 1);
        char self[PATH_MAX] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) _exit(126);
        execl("/usr/bin/unshare", "unshare", "--mount", "--propagation", "private", self,
              "--gtest_filter=Report.DISABLED_ChildOnAFullDisk", "--gtest_also_run_disabled_tests",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_EQ(wdtest::waitChild(pid), 0);
}

TEST_F(Report, AFileThatCannotBeOpenedGivesOneAndWritesNothing)
{
    ASSERT_TRUE(QDir().mkpath(reportPath()));  // a folder where the file should be
    CBERErrorRecord record;
    fullRecord(record, QStringLiteral("x"));
    EXPECT_EQ(CBERErrorLog::appendRecord(record), 1);
    EXPECT_TRUE(QDir(reportPath()).isEmpty());
    QDir(reportPath()).removeRecursively();
}

void appendMany(int count, const QString& who)
{
    for (int i = 0; i < count; ++i) {
        CBERErrorRecord record;
        record.setFullProductInfo(QStringLiteral("WZS"), QStringLiteral("en_US"), QStringLiteral("1"),
                                  QStringLiteral("0"), QStringLiteral("0"), QLatin1Char('a'));
        record.setErrorInfo(QStringLiteral("http://h.invalid/"), who, QString::number(i));
        ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
    }
}

void appendFromThreads(int threads, int each, const QString& who)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=] { appendMany(each, who + QString::number(t)); });
    for (std::thread& worker : workers) worker.join();
}

TEST_F(Report, HundredAppendsFromFourThreads)
{
    appendFromThreads(4, 25, QStringLiteral("thread"));
    const QByteArray bytes = report();
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
    EXPECT_EQ(wdtest::count(bytes, "\t<ber:BERReport>"), 100);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wdtest::count(bytes, "<ber:ErrorCode>thread" + QByteArray::number(t) + "</ber:ErrorCode>"), 25);
    EXPECT_EQ(wdtest::count(bytes, "</ber:BERReports>"), 1);
}

TEST_F(Report, DISABLED_ChildAppends)
{
    appendFromThreads(2, 25, QString::fromLocal8Bit(std::getenv("REPORT_TEST_WHO")));
}

TEST_F(Report, HundredAppendsFromTwoProcesses)
{
    pid_t a = wdtest::startChildTest("Report.DISABLED_ChildAppends", {{"REPORT_TEST_WHO", "a"}});
    pid_t b = wdtest::startChildTest("Report.DISABLED_ChildAppends", {{"REPORT_TEST_WHO", "b"}});
    EXPECT_EQ(wdtest::waitChild(a), 0);
    EXPECT_EQ(wdtest::waitChild(b), 0);
    const QByteArray bytes = report();
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
    EXPECT_EQ(wdtest::count(bytes, "\t<ber:BERReport>"), 100);
    EXPECT_EQ(wdtest::count(bytes, "<ber:ErrorCode>a0</ber:ErrorCode>"), 25);
    EXPECT_EQ(wdtest::count(bytes, "<ber:ErrorCode>b1</ber:ErrorCode>"), 25);
    EXPECT_EQ(wdtest::count(bytes, "<?xml"), 1);
}

TEST_F(Report, DISABLED_ChildWithoutItsFolder)
{
    CBERErrorRecord record;
    record.setErrorInfo(QStringLiteral("u"), QStringLiteral("before"), QString());
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(std::getenv("PROGRAMDATA")) + QStringLiteral("/Tessarin/Vorq")));
    record.setErrorInfo(QStringLiteral("u"), QStringLiteral("after"), QString());
    ASSERT_EQ(CBERErrorLog::appendRecord(record), 0);
}

TEST_F(Report, AMissingFolderSendsEveryAppendOfTheProcessToTheCurrentFolder)
{
    QTemporaryDir data, work;
    ASSERT_EQ(wdtest::runChildTest("Report.DISABLED_ChildWithoutItsFolder",
                                   {{"PROGRAMDATA", data.path().toStdString()}}, work.path().toStdString()),
              0);
    const QByteArray here = wdtest::readAll(work.path() + QStringLiteral("/WDBERReport.log"));
    EXPECT_EQ(wdtest::count(here, "\t<ber:BERReport>"), 2);
    EXPECT_TRUE(here.contains("before") && here.contains("after"));
    EXPECT_FALSE(QFile::exists(data.path() + QStringLiteral("/Tessarin/Vorq/WDBERReport.log")));
    EXPECT_EQ(wdtest::xmlProblems(work.path() + QStringLiteral("/WDBERReport.log")), "");
}

}  // namespace
