// The URI directory client against a local directory service answering
// XML: the cache file's freshness, the smallest days, the next-check limit,
// replies that lack a service, untrusted cache files, and the file as
// Python's configparser reads it.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CBERErrorLog.h"
#include "CWDURIDiscoveryWebService.h"
#include "ProxyPeers.h"
#include "WendmarkTestSupport.h"

namespace {

// Runs the directory client against a small HTTP service in a child process and checks the
// addresses it answers, the cache file it leaves, the number of requests and the error report. A
// test sets the XML reply or writes a cache file as if from an earlier run, then makes a client
// and looks up a service; the client judges by the cache file whether it has to query. Reply and
// request log are files too, so a test can change the answer and count the traffic while the
// service keeps running. The report is shared between tests and is removed before each one.
wdtest::ReportFolderSetup gCommonFolder;

// In order: the id in the directory's XML, the stem of the cache key ("svcA" is stored as
// "svcA_v1"), and the code and text of the error record when the directory lacks the service.
const WDURIService kServiceA{QStringLiteral("SVC_A"), QStringLiteral("svcA"), QStringLiteral("E_A_MISSING"),
                             QStringLiteral("Service A is not in the directory")};
const WDURIService kServiceB{QStringLiteral("SVC_B"), QStringLiteral("svcB"), QStringLiteral("E_B_MISSING"),
                             QStringLiteral("Service B is not in the directory")};
// Clients get both services as one set. A reply is used only if it has an address for each of
// them, whichever one was looked up.
const QList<WDURIService> kServices{kServiceA, kServiceB};

QByteArray replyOf(const QByteArray& elements) { return "<?xml version=\"1.0\"?>\n<URIs>" + elements + "</URIs>\n"; }

// SVC_B sits inside a group, so services must be found below the top level too. The foreign ids
// carry 1 and 2 days, less than the 3 of SVC_B, so a minimum taken over all elements would give a
// wrong 1. The BER_SERVER_V1 entry has no days and ends up in the cache as the error log address.
const QByteArray kFullReply = replyOf(
    "<URI id=\"SVC_A\" daystocache=\"7\">https://a.example.invalid/a</URI>"
    "<group><URI id=\"SVC_B\" daystocache=\"3\">https://b.example.invalid/b</URI></group>"
    "<URI id=\"undefined\" daystocache=\"1\">https://u.example.invalid/</URI>"
    "<URI id=\"OTHER\" daystocache=\"2\">https://o.example.invalid/</URI>"
    "<URI id=\"BER_SERVER_V1\">https://ber.example.invalid/report</URI>");

// The directory service: answers every GET with the reply file's bytes.
class DirectoryService {
public:
    // The port file's path goes both to the script and to StartPeer, which returns the port and
    // sets the process id that the destructor needs to stop the service. No reply file is written
    // here, so a test sets the reply before its first query.
    explicit DirectoryService(const QString& folder)
        : mPortFile(QDir(folder).filePath(QStringLiteral("directory.port"))),
          mReplyFile(QDir(folder).filePath(QStringLiteral("reply.xml")))
    {
        mPort = httptest::StartPeer({WENDMARK_TEST_PYTHON, WENDMARK_TEST_SOURCE_DIR "/wizard_peer.py",
                                     mPortFile.toStdString(), "--reply", mReplyFile.toStdString()},
                                    mPortFile.toStdString(), mPid, "the directory service");
    }
    ~DirectoryService() { httptest::Stop(mPid); }
    void setReply(const QByteArray& reply) { wdtest::writeAll(mReplyFile, reply); }
    // Counts the lines of the log kept beside the port file, one for each request since the
    // service started. The count is never reset within a test, so expected numbers are running
    // totals.
    int requests() const { return wdtest::readAll(mPortFile + QStringLiteral(".log")).count('\n'); }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/uri/resolve?ids=SVC_A~SVC_B&redirect=false&version=1").arg(mPort);
    }

private:
    QString mPortFile;
    QString mReplyFile;
    pid_t mPid = -1;
    int mPort = 0;
};

class UriDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        service.reset(new DirectoryService(folder.path()));
        cacheFolder = folder.filePath(QStringLiteral("cache"));
        // The folder must exist, because the client takes the common folder in place of a missing
        // one.
        QDir().mkpath(cacheFolder);
        // Records left by an earlier test would otherwise be counted in this one.
        QFile::remove(reportPath());
    }
    std::unique_ptr<CWDURIDiscoveryWebService> client()
    {
        // Each call makes a new client, which stands for a new run of the program: it knows only
        // what the cache file tells it.
        std::unique_ptr<CWDURIDiscoveryWebService> made(new CWDURIDiscoveryWebService(cacheFolder, kServices));
        // Without this address the lookups would not reach the local service.
        made->setURL(service->url());
        return made;
    }
    QString cacheFile() const { return cacheFolder + QStringLiteral("/WDURLData.ini"); }
    // A cache file as an earlier run left it ('next' in seconds since 1970,
    // -1 for none).
    void writeCache(const QString& urlA, const QString& urlB, int days, qint64 next, const QByteArray& more = QByteArray())
    {
        // QSettings writes the blank in the group name "URL Info" as %20. Files written by hand
        // need the encoded form, while reads through QSettings use the plain name.
        QByteArray text = "[URL%20Info]\nsvcA_v1=" + urlA.toUtf8() + "\nsvcB_v1=" + urlB.toUtf8() +
                          "\nurlcheckdays_v1=" + QByteArray::number(days) + "\n";
        // A negative value leaves the key out altogether, which is different from a date in the
        // past.
        if (next >= 0) text += "urlnextcheckdate_v1=" + QByteArray::number(next) + "\n";
        // Extra lines follow without a new section header and so belong to the same group.
        wdtest::writeAll(cacheFile(), text + more);
    }
    static qint64 now() { return QDateTime::currentSecsSinceEpoch(); }
    static QString reportPath() { return CBERErrorLog::reportFolder() + QStringLiteral("WDBERReport.log"); }
    static QByteArray report() { return wdtest::readAll(reportPath()); }

    // Members are destroyed in reverse order, so the service process is stopped before the folder
    // with its files is deleted. Keep the folder declared before the service.
    QTemporaryDir folder;
    std::unique_ptr<DirectoryService> service;
    QString cacheFolder;
};

TEST_F(UriDirectory, MissingCacheQueriesOnceAndWritesAFileConfigparserReads)
{
    service->setReply(kFullReply);
    auto first = client();
    EXPECT_TRUE(first->needsRefresh());
    EXPECT_EQ(first->lookupServiceURL(kServiceA), QStringLiteral("https://a.example.invalid/a"));
    EXPECT_EQ(first->lookupServiceURL(kServiceB), QStringLiteral("https://b.example.invalid/b"));
    // The first lookup stores the addresses of the whole set, so the second one is answered from
    // the file.
    EXPECT_EQ(service->requests(), 1);
    EXPECT_TRUE(first->getReply().isEmpty());

    QByteArray json;
    // By default configparser would lower-case the keys and treat percent signs in values as
    // placeholders. Both are switched off, so that the keys keep their spelling and the values
    // arrive as written.
    ASSERT_EQ(wdtest::run(QStringLiteral(WENDMARK_TEST_PYTHON),
                          {QStringLiteral("-c"),
                           QStringLiteral("import configparser, json, sys\n"
                                          "c = configparser.ConfigParser(interpolation=None)\n"
                                          "c.optionxform = str\n"
                                          "c.read(sys.argv[1])\n"
                                          "print(json.dumps(dict(c['URL%20Info'])))\n"),
                           cacheFile()},
                          &json),
              0)
        << json.constData();
    const QJsonObject values = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(values.value(QStringLiteral("svcA_v1")).toString(), QStringLiteral("https://a.example.invalid/a"));
    EXPECT_EQ(values.value(QStringLiteral("svcB_v1")).toString(), QStringLiteral("https://b.example.invalid/b"));
    EXPECT_EQ(values.value(QStringLiteral("errorlogurl_v1")).toString(), QStringLiteral("https://ber.example.invalid/report"));
    // The smallest days of the set's services; other ids do not count.
    EXPECT_EQ(values.value(QStringLiteral("urlcheckdays_v1")).toString(), QStringLiteral("3"));
    const qint64 next = values.value(QStringLiteral("urlnextcheckdate_v1")).toString().toLongLong();
    // Three days are 259200 seconds; the tolerance of two minutes covers the time between writing
    // the file and this check.
    EXPECT_NEAR(static_cast<double>(next), static_cast<double>(now() + 3 * 86400), 120.0);
    // Two services, the error log address, the days and the next check make five. The ids
    // "undefined" and "OTHER" leave no entry.
    EXPECT_EQ(values.size(), 5) << json.constData();

    // A fresh cache answers every lookup without traffic.
    service->setReply(replyOf("<URI id=\"SVC_A\">https://changed.invalid/</URI><URI id=\"SVC_B\">https://changed.invalid/</URI>"));
    auto second = client();
    EXPECT_FALSE(second->needsRefresh());
    EXPECT_EQ(second->lookupServiceURL(kServiceA), QStringLiteral("https://a.example.invalid/a"));
    EXPECT_EQ(second->lookupServiceURL(kServiceB), QStringLiteral("https://b.example.invalid/b"));
    EXPECT_EQ(service->requests(), 1);
    EXPECT_TRUE(report().isEmpty());
}

TEST_F(UriDirectory, WithoutDaysTheLargestDaysAndTheLastNextCheck)
{
    service->setReply(replyOf("<URI id=\"SVC_A\">https://a.invalid/</URI><URI id=\"SVC_B\">https://b.invalid/</URI>"));
    EXPECT_EQ(client()->lookupServiceURL(kServiceA), QStringLiteral("https://a.invalid/"));
    QSettings file(cacheFile(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("URL Info/urlcheckdays_v1")).toString(), QStringLiteral("32767"));
    // Now plus 32767 days lies beyond what 32 bits of seconds hold.
    EXPECT_EQ(file.value(QStringLiteral("URL Info/urlnextcheckdate_v1")).toString(), QStringLiteral("4294967295"));
    auto later = client();
    // The limited date lies nearer than 32767 days from now, so it is not taken for one too far
    // ahead.
    EXPECT_FALSE(later->needsRefresh());
    EXPECT_EQ(later->lookupServiceURL(kServiceB), QStringLiteral("https://b.invalid/"));
    EXPECT_EQ(service->requests(), 1);
}

TEST_F(UriDirectory, AFileWrittenUnderAGroupWritableUmaskIsReadAgain)
{
    service->setReply(kFullReply);
    // Under this umask a file created in the usual way gets mode 0664. The client passes over a
    // cache file that its group can write, so it would reject its own file and query on each run.
    const mode_t saved = umask(002);
    EXPECT_FALSE(client()->lookupServiceURL(kServiceA).isEmpty());
    // The umask belongs to the whole process, so it is put back right after the one lookup that
    // needs it.
    umask(saved);
    EXPECT_FALSE(QFile(cacheFile()).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_FALSE(client()->needsRefresh());
    EXPECT_EQ(service->requests(), 1);
}

TEST_F(UriDirectory, StaleOrMissingEntriesQueryAgain)
{
    service->setReply(kFullReply);
    // A stored date is good only between now and now plus the stored days. Ten days ahead with 3
    // check days cannot come from a regular write, though a clock set back could cause it. The 60
    // seconds in the second case keep it inside the range while the test runs.
    const struct {
        const char* what;
        QString urlB;
        int days;
        qint64 next;
        bool stale;
    } cases[] = {
        {"fresh", QStringLiteral("https://old.invalid/b"), 7, now() + 86400, false},
        {"fresh to the last minute", QStringLiteral("https://old.invalid/b"), 3, now() + 3 * 86400 - 60, false},
        {"no next check", QStringLiteral("https://old.invalid/b"), 7, -1, true},
        {"next check passed", QStringLiteral("https://old.invalid/b"), 7, now() - 10, true},
        {"too far ahead", QStringLiteral("https://old.invalid/b"), 3, now() + 10 * 86400, true},
        {"a service without URL", QString(), 7, now() + 86400, true},
    };
    int expectedRequests = 0;
    for (const auto& c : cases) {
        // Written anew for each case, because a stale case leaves a file renewed from the reply.
        writeCache(QStringLiteral("https://old.invalid/a"), c.urlB, c.days, c.next);
        auto made = client();
        EXPECT_EQ(made->needsRefresh(), c.stale) << c.what;
        EXPECT_EQ(made->lookupServiceURL(kServiceB),
                  c.stale ? QStringLiteral("https://b.example.invalid/b") : QStringLiteral("https://old.invalid/b"))
            << c.what;
        // Only stale cases cause traffic, one request each, so the total shows that fresh ones
        // caused none.
        if (c.stale) ++expectedRequests;
        EXPECT_EQ(service->requests(), expectedRequests) << c.what;
    }
}

TEST_F(UriDirectory, NegativeDaysAnswerOnceAndQueryAgain)
{
    service->setReply(replyOf("<URI id=\"SVC_A\" daystocache=\"-1\">https://a.invalid/</URI>"
                              "<URI id=\"SVC_B\" daystocache=\"5\">https://b.invalid/</URI>"));
    auto made = client();
    EXPECT_EQ(made->lookupServiceURL(kServiceA), QStringLiteral("https://a.invalid/"));
    // The minimum of -1 and 5 is -1, and it is stored as it is.
    EXPECT_EQ(QSettings(cacheFile(), QSettings::IniFormat).value(QStringLiteral("URL Info/urlcheckdays_v1")).toString(),
              QStringLiteral("-1"));
    // With -1 days the file just written already counts as expired. The lookup above was answered
    // all the same, and the next one has to query again, which makes two requests.
    EXPECT_TRUE(made->needsRefresh());
    EXPECT_EQ(made->lookupServiceURL(kServiceB), QStringLiteral("https://b.invalid/"));
    EXPECT_EQ(service->requests(), 2);
}

TEST_F(UriDirectory, AReplyLackingAServiceLeavesTheFileAndPostsARecord)
{
    writeCache(QStringLiteral("https://old.invalid/a"), QStringLiteral("https://old.invalid/b"), 7, now() - 10);
    const QByteArray before = wdtest::readAll(cacheFile());
    // An element without text counts as a missing service, just like no element at all.
    service->setReply(replyOf("<URI id=\"SVC_A\" daystocache=\"7\">https://a.invalid/</URI>"
                              "<URI id=\"SVC_B\"></URI>"));
    auto made = client();
    // The reply renews nothing: each lookup answers with the address the
    // cache already held, stale as it is.
    EXPECT_EQ(made->lookupServiceURL(kServiceB), QStringLiteral("https://old.invalid/b"));
    EXPECT_EQ(made->lookupServiceURL(kServiceA), QStringLiteral("https://old.invalid/a"));
    // The file stays stale after the refused reply, so the second lookup asks the directory again
    // and leaves a second record.
    EXPECT_EQ(service->requests(), 2);
    EXPECT_EQ(wdtest::readAll(cacheFile()), before);

    // Each record names the service the directory left out, also when
    // another one was asked for.
    const QByteArray text = report();
    EXPECT_EQ(wdtest::count(text, "E_B_MISSING"), 2) << text.constData();
    EXPECT_EQ(wdtest::count(text, "Service B is not in the directory"), 2);
    EXPECT_EQ(wdtest::count(text, "E_A_MISSING"), 0);
    // The directory URL is the record's server URL.
    QString escaped = service->url();
    // The report is XML, so the ampersands of the address stand in it as entities. The plain
    // address would not be found.
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    EXPECT_EQ(wdtest::count(text, escaped.toUtf8()), 2) << text.constData();
}

TEST_F(UriDirectory, WithoutACacheAPartialReplyAnswersNothing)
{
    service->setReply(replyOf("<URI id=\"SVC_A\" daystocache=\"7\">https://a.invalid/</URI>"));
    auto made = client();
    // Not even the service that the reply names: the reply is not used.
    EXPECT_TRUE(made->lookupServiceURL(kServiceA).isEmpty());
    EXPECT_FALSE(QFile::exists(cacheFile()));
    // The whole element is matched, so the code appearing elsewhere in the record would not count.
    EXPECT_EQ(wdtest::count(report(), "<ber:ErrorCode>E_B_MISSING</ber:ErrorCode>"), 1);
    EXPECT_EQ(wdtest::count(report(), "E_A_MISSING"), 0);
}

// Replies a client must not take in: an address holding a NUL byte, and a
// reply too large to be a directory's answer (well-formed all the same).
TEST_F(UriDirectory, HostileRepliesAreRefusedAndNeverCached)
{
    static const char kNulAddress[] = "<URI id=\"SVC_A\">https://a.invalid/\0.evil.invalid/</URI>";
    // The comment filler alone is 1024 * 1024 = 1048576 bytes, and the markup around it pushes the
    // reply over the limit. Nothing of that reply is used, so the record names the first service
    // of the set although the reply does contain it.
    const struct {
        const char* what;
        QByteArray reply;
        const char* missing;
        bool tooLarge;
    } cases[] = {
        {"NUL in an address",
         replyOf(QByteArray(kNulAddress, sizeof kNulAddress - 1) +
                 "<URI id=\"SVC_B\">https://b.invalid/</URI>"),
         "E_A_MISSING", false},
        {"NUL as a reference", replyOf("<URI id=\"SVC_A\">https://a.invalid/</URI><URI id=\"SVC_B\">https://b&#0;.invalid/</URI>"),
         "E_B_MISSING", false},
        {"over 1 MiB",
         replyOf("<URI id=\"SVC_A\">https://a.invalid/</URI><URI id=\"SVC_B\">https://b.invalid/</URI><!-- " +
                 QByteArray(1024 * 1024, 'x') + " -->"),
         "E_A_MISSING", true},
    };
    for (const auto& c : cases) {
        // Each case expects exactly one record, so the report starts empty each time.
        QFile::remove(reportPath());
        service->setReply(c.reply);
        auto made = client();
        EXPECT_TRUE(made->lookupServiceURL(kServiceA).isEmpty()) << c.what;
        // Asked after the lookup: a refused reply must not make the cache count as fresh.
        EXPECT_TRUE(made->needsRefresh()) << c.what;
        EXPECT_FALSE(QFile::exists(cacheFile())) << c.what;
        const QByteArray text = report();
        EXPECT_EQ(wdtest::count(text, QByteArray("<ber:ErrorCode>") + c.missing + "</ber:ErrorCode>"), 1)
            << c.what << text.constData();
        // Compares both ways: the size message must appear for the large reply and must be absent
        // for the others.
        EXPECT_EQ(text.contains("Reply larger than 1048576 bytes not read"), c.tooLarge) << c.what;
        // The report has to stay well-formed XML even when the reply held a NUL.
        EXPECT_EQ(wdtest::xmlProblems(reportPath()), "") << c.what;
    }
}

TEST_F(UriDirectory, FailedQueryAnswersEmptyAndKeepsTheFile)
{
    writeCache(QStringLiteral("https://old.invalid/a"), QStringLiteral("https://old.invalid/b"), 7, now() - 10);
    const QByteArray before = wdtest::readAll(cacheFile());
    auto made = client();
    // Replaces the address set by client() with a port where no service is started. Unlike a reply
    // that lacks a service, a failed query does not fall back to the stale address in the file but
    // answers empty.
    made->setURL(QStringLiteral("http://127.0.0.1:%1/uri/resolve").arg(httptest::FreePort()));
    EXPECT_TRUE(made->lookupServiceURL(kServiceA).isEmpty());
    EXPECT_EQ(wdtest::readAll(cacheFile()), before);
    EXPECT_FALSE(report().isEmpty());
    // An empty reply is no answer either.
    service->setReply(QByteArray());
    auto empty = client();
    EXPECT_TRUE(empty->lookupServiceURL(kServiceA).isEmpty());
    // Neither kind of failure may touch the old entries.
    EXPECT_EQ(wdtest::readAll(cacheFile()), before);
}

TEST_F(UriDirectory, TimeOutAndDirectoryFromTheCacheFile)
{
    // Without a cache file the default of 4000 milliseconds applies.
    EXPECT_EQ(client()->getTimeout(), 4000);
    EXPECT_TRUE(client()->directoryURLFromCache().isEmpty());
    writeCache(QStringLiteral("a"), QStringLiteral("b"), 7, now(), "timeout=10\nURIDirectory_URL=https://dir.invalid/x\n");
    // The file gives seconds and the client milliseconds: 10 becomes 10000. A stored 0 does not
    // mean no waiting; as the last check shows, it gives the default.
    EXPECT_EQ(client()->getTimeout(), 10000);
    EXPECT_EQ(client()->directoryURLFromCache(), QStringLiteral("https://dir.invalid/x"));
    writeCache(QStringLiteral("a"), QStringLiteral("b"), 7, now(), "timeout=0\n");
    EXPECT_EQ(client()->getTimeout(), 4000);
}

TEST_F(UriDirectory, CacheFolderRules)
{
    CWDURIDiscoveryWebService given(cacheFolder, kServices);
    EXPECT_EQ(given.cacheFolder(), cacheFolder + QLatin1Char('/'));
    CWDURIDiscoveryWebService slash(cacheFolder + QLatin1Char('/'), kServices);
    // A slash already there is not doubled, so file names can be appended directly in both cases.
    EXPECT_EQ(slash.cacheFolder(), cacheFolder + QLatin1Char('/'));
    // A folder that does not exist falls back to the common one...
    CWDURIDiscoveryWebService missing(folder.filePath(QStringLiteral("nowhere")), kServices);
    EXPECT_EQ(missing.cacheFolder(), gCommonFolder.programData() + QStringLiteral("/Tessarin/Vorq/"));
    CWDURIDiscoveryWebService none(QString(), kServices);
    EXPECT_EQ(none.cacheFolder(), gCommonFolder.programData() + QStringLiteral("/Tessarin/Vorq/"));
    // ...and without that one to the current folder.
    wdtest::ScopedEnv common("PROGRAMDATA", folder.filePath(QStringLiteral("empty")).toLocal8Bit().constData());
    // The same object answered with the common folder just before, so the folder is worked out on
    // each call and not fixed at construction.
    EXPECT_TRUE(none.cacheFolder().isEmpty());
}

// The host program's own system-scope settings stay where it put them.
TEST_F(UriDirectory, FindingTheCommonFolderLeavesQtsSystemScopePathAlone)
{
    const QString hostPath = folder.filePath(QStringLiteral("host-settings"));
    // This path applies to the whole process and is the state that the two folder searches below
    // must leave as it is.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, hostPath);
    CWDURIDiscoveryWebService none(QString(), kServices);
    EXPECT_EQ(none.cacheFolder(), gCommonFolder.programData() + QStringLiteral("/Tessarin/Vorq/"));
    // Called only for its effect: it looks for the common folder too, and its result does not
    // matter here.
    CBERErrorLog::reportFolder();
    EXPECT_EQ(QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Host"), QStringLiteral("Program"))
                  .fileName(),
              hostPath + QStringLiteral("/Host/Program.ini"));
}

TEST_F(UriDirectory, DefaultDirectoryUrl)
{
    // The ids are joined with "~" in the order of the list, the same form the local service's
    // address uses.
    EXPECT_EQ(CWDURIDiscoveryWebService::defaultDirectoryURL(kServices),
              QStringLiteral("https://uri.tessarin.invalid/uri/resolve?ids=SVC_A~SVC_B&redirect=false&version=1"));
}

TEST_F(UriDirectory, FreshnessRule)
{
    CWDURIDiscoveryWebService made(cacheFolder, kServices);
    const QDateTime now = QDateTime::currentDateTime();
    // A null date, as when the file has no next check, counts as expired.
    EXPECT_TRUE(made.isExpired(QDateTime(), 3));
    EXPECT_FALSE(made.isExpired(now.addSecs(3600), 3));
    EXPECT_FALSE(made.isExpired(now.addDays(3).addSecs(-60), 3));
    // One minute past the three days is already too far ahead. isExpired takes no current time
    // from the caller, so the cases keep 60 seconds away from the edges.
    EXPECT_TRUE(made.isExpired(now.addDays(3).addSecs(60), 3));
    EXPECT_TRUE(made.isExpired(now.addSecs(-60), 3));
    // With -1 days even a date still to come is expired; this is what makes a file with negative
    // days good for no further run.
    EXPECT_TRUE(made.isExpired(now.addSecs(60), -1));
    EXPECT_NEAR(static_cast<double>(now.secsTo(made.nextCheckDate(2))), 2.0 * 86400, 5.0);
}

// A cache file in a place others can write must not choose the directory
// or the services: a link, another user's file and a file others can write
// are passed over and never written into.
TEST_F(UriDirectory, UntrustedCacheFilesInTheCurrentFolderArePassedOver)
{
    QTemporaryDir current;
    const QString before = QDir::currentPath();
    // Without a common folder and with no folder given, the client looks for its file in the
    // current folder.
    wdtest::ScopedEnv common("PROGRAMDATA", folder.filePath(QStringLiteral("empty")).toLocal8Bit().constData());
    // The planted content is complete and fresh: both services, 7 days and a next check one day
    // ahead. If it is passed over, the reason can only be the file's mode, its owner or its being
    // a link.
    const QByteArray planted = "[URL%20Info]\nsvcA_v1=https://evil.invalid/a\nsvcB_v1=https://evil.invalid/b\n"
                               "urlcheckdays_v1=7\nurlnextcheckdate_v1=" + QByteArray::number(now() + 86400) +
                               "\nURIDirectory_URL=https://evil.invalid/dir\n";
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere.ini"));
    const struct {
        const char* what;
        int mode;
        uid_t owner;
        bool link;
    } cases[] = {
        {"writable by others", 0666, geteuid(), false},
        {"writable by the group", 0620, geteuid(), false},
        {"another user's", 0644, 65534, false},
        {"a link", 0644, geteuid(), true},
        {"a dangling link", 0644, geteuid(), true},
    };
    service->setReply(kFullReply);
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    for (const auto& c : cases) {
        const QString path = current.filePath(QStringLiteral("WDURLData.ini"));
        QFile::remove(path);
        // The two link cases differ only in their label, so the word "dangling" in it steers the
        // test and must stay.
        const bool dangling = c.link && std::string(c.what).find("dangling") != std::string::npos;
        // Clears the target left by the link case before; otherwise the dangling link would lead
        // to a real file.
        QFile::remove(elsewhere);
        if (c.link) {
            if (!dangling) wdtest::writeAll(elsewhere, planted);
            ASSERT_TRUE(QFile::link(elsewhere, path));
        } else {
            wdtest::writeAll(path, planted);
            // The mode is set explicitly because the umask could have removed the write bits the
            // case is about.
            ASSERT_EQ(chmod(QFile::encodeName(path).constData(), c.mode), 0);
            // Giving a file away needs root. The group argument of -1 leaves the group unchanged.
            if (c.owner != geteuid() && chown(QFile::encodeName(path).constData(), c.owner, static_cast<gid_t>(-1)) != 0) {
                ADD_FAILURE() << "cannot give the file away (needs root)";
                // Recorded as a failure and not passed by in silence, while the remaining cases
                // still run.
                continue;
            }
        }
        CWDURIDiscoveryWebService made(QString(), kServices);
        made.setURL(service->url());
        EXPECT_TRUE(made.cacheFolder().isEmpty());
        EXPECT_TRUE(made.needsRefresh()) << c.what;
        EXPECT_TRUE(made.directoryURLFromCache().isEmpty()) << c.what;
        // The lookup answers from the directory; the file stays as planted.
        EXPECT_EQ(made.lookupServiceURL(kServiceA), QStringLiteral("https://a.example.invalid/a")) << c.what;
        EXPECT_EQ(made.lookupServiceURL(kServiceB), QStringLiteral("https://b.example.invalid/b")) << c.what;
        if (dangling) {
            // The link's target is never made, the link stays a link.
            EXPECT_FALSE(QFileInfo::exists(elsewhere)) << c.what;
            EXPECT_TRUE(QFileInfo(path).isSymLink()) << c.what;
        } else {
            // For a link the target is compared, since writing through the link would have changed
            // that file.
            EXPECT_EQ(wdtest::readAll(c.link ? elsewhere : path), planted) << c.what;
        }
    }
    // The user's own file there is used as it is.
    const QString path = current.filePath(QStringLiteral("WDURLData.ini"));
    QFile::remove(path);
    wdtest::writeAll(path, planted);
    // The counter-check: the same content in a regular file of the user, which others can only
    // read, is accepted together with its directory address.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0644), 0);
    CWDURIDiscoveryWebService own(QString(), kServices);
    EXPECT_FALSE(own.needsRefresh());
    EXPECT_EQ(own.directoryURLFromCache(), QStringLiteral("https://evil.invalid/dir"));
    // The process must leave the temporary folder before it is deleted at the end of the scope.
    QDir::setCurrent(before);
}

}  // namespace
