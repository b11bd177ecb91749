// System naming: the edition table with Windows records, the same code on
// this machine, the processor's brand text, the run's temporary folder and
// the TLS default.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CPortalData.h"
#include "WDSslDefaults.h"
#include "WDTempFolder.h"
#include "WDWindowsEdition.h"
#include "WendmarkTestSupport.h"

namespace {

using tsplatform::WindowsVersionInfo;

// Checks the texts that name a Windows edition from hand-made version records, then lets the same
// code name the machine it runs on and compares the result with Qt, gethostname and /proc/cpuinfo.
// Records start from one helper with a fixed build number, and a case sets product type, suite
// bits or the R2 mark on top. The later tests look at the private temporary folder each portal
// object makes and at the TLS default. Current folder and default TLS configuration belong to the
// whole process, so the tests save them first and put them back.
WindowsVersionInfo windows(uint32_t major, uint32_t minor, uint8_t productType, uint16_t architecture)
{
    WindowsVersionInfo v;
    v.majorVersion = major;
    v.minorVersion = minor;
    v.buildNumber = 7600;
    v.productType = productType;
    v.processorArchitecture = architecture;
    return v;
}

// The product type decides the name where both kinds share a version: 5.2 gives "Windows Server
// 2003" for a server and "Windows XP" for a workstation.
constexpr uint8_t kWorkstation = 1;
constexpr uint8_t kServer = 3;

TEST(Edition, WindowsCases)
{
    struct Case {
        WindowsVersionInfo version;
        const char* name;
    };
    std::vector<Case> cases;
    // One record is changed from case to case, and push_back stores a copy. Whatever a case sets
    // stays in force for the next ones until windows() assigns a fresh record, so the order of
    // these statements matters.
    WindowsVersionInfo v = windows(6, 2, kWorkstation, tsplatform::kArchitectureAmd64);
    v.haveProductInfo = true;
    v.productInfoType = 48;
    cases.push_back({v, "Undetermined x64 Edition"});  // Windows 8 and later
    v = windows(6, 1, kWorkstation, tsplatform::kArchitectureAmd64);
    v.haveProductInfo = true;
    v.productInfoType = 48;
    cases.push_back({v, "Windows 7 Professional x64 Edition"});
    v.processorArchitecture = tsplatform::kArchitectureIntel;
    cases.push_back({v, "Windows 7 Professional Edition"});  // 32-bit: no architecture
    v.productInfoType = 0xABCDABCD;
    cases.push_back({v, "Windows 7 UNLICENSED Edition"});
    // A product type without text drops out together with its blank, so name and "Edition" stay
    // one blank apart.
    v.productInfoType = 5;  // a type without text
    cases.push_back({v, "Windows 7 Edition"});
    v = windows(5, 2, kServer, tsplatform::kArchitectureIntel);
    v.serverR2 = true;
    cases.push_back({v, "Windows Server 2003 R2 Edition"});
    // The R2 mark is still set from the case above. The expected name lacks it, so this suite bit
    // replaces the whole server name and not just a part of it.
    v.suiteMask = 0x8000;
    cases.push_back({v, "Windows Home Server Edition"});
    v = windows(5, 2, kServer, tsplatform::kArchitectureAmd64);
    // Suite bits add up: three bits set give three texts, joined by blanks between the name and
    // the architecture.
    v.suiteMask = 0x0002 | 0x0010 | 0x0400;  // listed in the table's order
    cases.push_back({v, "Windows Server 2003 Web Server Enterprise Terminal Services x64 Edition"});
    v = windows(5, 1, kWorkstation, tsplatform::kArchitectureIntel);
    v.suiteMask = 0x200;
    cases.push_back({v, "Windows XP Home Basic Edition"});
    v.suiteMask = 0;
    cases.push_back({v, "Windows XP Professional Edition"});
    v = windows(5, 2, kWorkstation, tsplatform::kArchitectureAmd64);
    cases.push_back({v, "Windows XP Professional x64 Edition"});
    cases.push_back({windows(5, 0, kServer, 0), "Windows 2000 Edition"});
    cases.push_back({windows(4, 0, kWorkstation, 0), "Windows NT Professional Edition"});
    // A version the names do not cover loses the "Professional" text as well, although the record
    // says workstation.
    cases.push_back({windows(5, 3, kWorkstation, 0), "Undetermined Edition"});
    cases.push_back({windows(3, 51, kWorkstation, tsplatform::kArchitectureIa64),
                     "Undetermined Intel Itanium Processor Family Edition"});
    cases.push_back({windows(6, 0, kServer, tsplatform::kArchitectureIa32OnWin64), "Windows Server 2008 WOW64 Edition"});
    cases.push_back({windows(6, 1, kServer, 12), "Windows Server 2008 R2 Edition"});  // architecture without text
    v = windows(6, 0, kWorkstation, tsplatform::kArchitectureAmd64);
    v.haveProductInfo = true;
    v.productInfoType = 1;
    cases.push_back({v, "Windows Vista Ultimate x64 Edition"});
    for (const Case& c : cases) EXPECT_EQ(osNameText(c.version), QLatin1String(c.name)) << c.name;
}

TEST(Edition, VersionText)
{
    WindowsVersionInfo v = windows(6, 1, kWorkstation, 0);
    v.buildNumber = 7601;
    v.servicePack = "Service Pack 1";
    EXPECT_EQ(osVersionText(v), QStringLiteral("6.1.7601"));  // major number 0: no pack
    v.servicePackMajor = 1;
    EXPECT_EQ(osVersionText(v), QStringLiteral("6.1.7601 Service Pack 1"));
}

TEST(Edition, ThisMachine)
{
    CPortalData portal;
    tsplatform::WindowsVersionInfo version;
    // The remaining comparisons are built from this record, so a failed query ends the test here.
    ASSERT_TRUE(tsplatform::QueryWindowsVersion(version));
    ASSERT_FALSE(version.systemName.empty());
    // On this system the name comes from the record itself, with no product or suite text between
    // it and the architecture.
    EXPECT_EQ(portal.getOsName(), QString::fromStdString(version.systemName) + architectureText(version.processorArchitecture) +
                                      QStringLiteral(" Edition"));
    if (QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64")) {
        EXPECT_TRUE(portal.getOsName().endsWith(QLatin1String(" x64 Edition")));
    }
    // The kernel's numbers: "6.1.0-18-amd64" gives "6.1.0".
    const QString kernel = QSysInfo::kernelVersion();
    // A prefix check alone would also accept "6.1" for "6.1.0-18-amd64". The count of two dots
    // after it demands three numbers.
    EXPECT_TRUE(kernel.startsWith(portal.getOsVersion())) << kernel.toStdString() << " / " << portal.getOsVersion().toStdString();
    EXPECT_EQ(portal.getOsVersion().count(QLatin1Char('.')), 2);

    char host[256] = {};
    // The size passed is one less than the array, so the last byte stays zero and the text ends
    // even if the name is cut off.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // Only the part before the first dot counts: a host called "build.lan" is expected as "build".
    EXPECT_EQ(portal.getComputerName(), QString::fromLocal8Bit(host).section(QLatin1Char('.'), 0, 0));
}

TEST(Edition, ProcessorBrandTextIsTheKernelsModelName)
{
    const QByteArray cpuinfo = wdtest::readAll(QStringLiteral("/proc/cpuinfo"));
    const int at = cpuinfo.indexOf("model name");
    // Some processors' cpuinfo has no such entry, which leaves nothing to compare with.
    if (at < 0) GTEST_SKIP() << "no model name in /proc/cpuinfo";
    const int colon = cpuinfo.indexOf(':', at);
    // Takes what lies between the colon and the line's end. With the colon at 13 and the line feed
    // at 30, the length is 30 - 13 - 1 = 16, positions 14 to 29; trimming removes the blank after
    // the colon.
    const QString model = QString::fromLatin1(cpuinfo.mid(colon + 1, cpuinfo.indexOf('\n', at) - colon - 1)).trimmed();
    CPortalData portal;
    EXPECT_EQ(portal.getCpuName(), model);
}

class TempFolder : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a usable root folder.
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    static bool isPrivateFolder(const QString& path)
    {
        struct stat st;
        // lstat does not follow links, so a link to a proper private folder fails the check. The
        // mode must be exactly 0700, with the owner being the effective user.
        return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
               (st.st_mode & 0777) == 0700;
    }
    QTemporaryDir root;
};

TEST_F(TempFolder, NewPrivateFolderInTheTemporaryFolderAndNothingInTheCurrentOne)
{
    QTemporaryDir current;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    wdtest::ScopedEnv tmp("TMPDIR", root.path().toLocal8Bit().constData());
    CPortalData first;
    CPortalData second;
    // Back to the old folder before an assertion can leave the test, and before the temporary
    // current folder is deleted.
    QDir::setCurrent(before);

    for (const CPortalData* portal : {&first, &second}) {
        const QString folder = portal->getTempFolder();
        // Must hold before the checks below, which cut off one character as the slash. With the
        // slash left on, QFileInfo would report an empty file name.
        ASSERT_TRUE(folder.endsWith(QLatin1Char('/'))) << folder.toStdString();
        EXPECT_EQ(QFileInfo(folder.chopped(1)).absolutePath(), root.path());
        EXPECT_TRUE(QFileInfo(folder.chopped(1)).fileName().startsWith(QLatin1String("WD."))) << folder.toStdString();
        EXPECT_TRUE(isPrivateFolder(folder.chopped(1)));
    }
    EXPECT_NE(first.getTempFolder(), second.getTempFolder());
    EXPECT_TRUE(QDir(current.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Only the two folders; the name-giving file is gone again.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(TempFolder, TakenNamesAreNeverUsed)
{
    // Someone else's folder (wide open) and a link under the expected name.
    const QString taken = root.filePath(QStringLiteral("WD.taken"));
    ASSERT_TRUE(QDir().mkdir(taken));
    // The umask limits the mode that mkdir gives, so the wide-open mode is set explicitly.
    ASSERT_EQ(chmod(QFile::encodeName(taken).constData(), 0777), 0);
    // The link leads to the taken folder, so anything made through either name would show up in
    // the one listing of it below.
    ASSERT_TRUE(QFile::link(taken, root.filePath(QStringLiteral("WD.link"))));
    for (const char* name : {"WD.taken", "WD.link"}) {
        const QString made = makePrivateTempFolder(root.path(), QLatin1String(name));
        ASSERT_FALSE(made.isEmpty());
        EXPECT_EQ(QFileInfo(made).absolutePath(), root.path());
        EXPECT_TRUE(QFileInfo(made).fileName().startsWith(QLatin1String("WD{"))) << made.toStdString();
        // The substitute name is "WD" and a UUID in braces: 32 digits, 4 hyphens and 2 braces make
        // 38, so 40 characters in all.
        EXPECT_EQ(QFileInfo(made).fileName().size(), 2 + 38);
        EXPECT_TRUE(isPrivateFolder(made));
    }
    EXPECT_TRUE(QDir(taken).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // No temporary folder to make it in: the run gets none, and nothing
    // lands in the current folder instead.
    QTemporaryDir current;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    {
        wdtest::ScopedEnv tmp("TMPDIR", root.filePath(QStringLiteral("missing")).toLocal8Bit().constData());
        CPortalData portal;
        EXPECT_TRUE(portal.getTempFolder().isEmpty());
    }
    QDir::setCurrent(before);
    EXPECT_TRUE(QDir(current.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // An empty parent gives an empty result and not a path relative to the current folder.
    EXPECT_TRUE(makePrivateTempFolder(QString(), QStringLiteral("WD.x")).isEmpty());
}

TEST(SslDefault, OnlyOldProtocolsAreRaised)
{
    // The default configuration is shared by the whole process. Each case starts from this copy,
    // so no case sees the protocol of the one before.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const struct {
        QSsl::SslProtocol before;
        QSsl::SslProtocol after;
    } cases[] = {
        {QSsl::TlsV1_0, QSsl::TlsV1_0},
        {QSsl::TlsV1_2OrLater, QSsl::TlsV1_2OrLater},
        {QSsl::SslV3, QSsl::SecureProtocols},
        {QSsl::SslV2, QSsl::SecureProtocols},
        {QSsl::UnknownProtocol, QSsl::SecureProtocols},
    };
    for (const auto& c : cases) {
        QSslConfiguration configuration = saved;
        configuration.setProtocol(c.before);
        // Set to a value other than Qt's default, so that a configuration built anew instead of
        // adjusted would be noticed below.
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        QSslConfiguration::setDefaultConfiguration(configuration);
        adjustDefaultSslConfiguration();
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().protocol(), c.after) << int(c.before);
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
    }
    QSslConfiguration::setDefaultConfiguration(saved);
}

}  // namespace
