#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>

#include "CUTLoggerManager.h"
#include "CUTStringConverter.h"
#include "TestSupport.h"
#include "UTSystemInfo.h"
#include "UTUtilities.h"

namespace {

std::string N(const std::u16string& s) { return UTToUtf8(s); }

// Digest computed by Python's hashlib from the same facts, read its own way.
std::string PythonDigest(const std::string& expression)
{
    std::string script = "import hashlib, os, pwd, socket, struct\n"
                         "print(hashlib.sha256(" + expression + ").hexdigest().upper())\n";
    auto r = uttest::RunProcess({QUILLET_TEST_PYTHON, "-c", script});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
    return r.out;
}

std::string OsReleaseValue(const std::string& key)
{
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string v = line.substr(key.size() + 1);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
    }
    return std::string();
}

class LogCapture {
public:
    LogCapture()
    {
        CUTSingleton<CUTLoggerManager>::Destroy();
        mLive = mDir.sub("QUILLETLog.log");
        CUTSingleton<CUTLoggerManager>::Instance()->Configure(UTFromUtf8(mDir.path()).c_str(),
                                                              UTFromUtf8(mLive).c_str(), 1 << 20, 3, 5);
    }
    ~LogCapture() { CUTSingleton<CUTLoggerManager>::Destroy(); }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        std::ifstream in(mLive);
        std::string line;
        while (std::getline(in, line)) {
            size_t pos = 0;
            for (int i = 0; i < 4 && pos != std::string::npos; ++i) {
                pos = line.find(" | ", pos);
                if (pos != std::string::npos) pos += 3;
            }
            out.push_back(pos == std::string::npos ? line : line.substr(pos));
        }
        return out;
    }

private:
    uttest::TempDir mDir;
    std::string mLive;
};

const std::regex kDigest("^[0-9A-F]{64}$");

}  // namespace

TEST(HashBytesToHex, KnownDigests)
{
    const std::pair<std::string, const char16_t*> cases[] = {
        {"", u"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {std::string("V\0M\0\\\0r\0o\0o\0t\0", 14), u"1ED94DC1B32C2A060671DD5165AC0877E99CB65E79E55C337B4D322125135914"},
        {"\x78\x56\x34\x12", u"1A2DE690568587E6CD9ADBD7D9F65EF269BECD2F89FB89C224975B0C5944B973"},
    };
    for (const auto& c : cases) {
        std::u16string out = u"previous text";
        HashBytesToHex(reinterpret_cast<const unsigned char*>(c.first.data()), c.first.size(), out);
        EXPECT_EQ(out, c.second);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::u16string out;
    HashBytesToHex(reinterpret_cast<const unsigned char*>(all.data()), all.size(), out);
    EXPECT_EQ(out, u"40AFF2E9D2D8922E47AFD4648E6967497158785FBD1DA870E7110266BF944880");
}

TEST(HashedIdentifiers, MatchIndependentDigests)
{
    std::u16string user = u"old", product = u"old", volume = u"old";
    HashUserName(user);
    HashProductId(product);
    HashSystemVolumeSerial(volume);
    EXPECT_EQ(N(user), PythonDigest("(socket.gethostname().split('.')[0] + '\\\\' + "
                                    "pwd.getpwuid(os.geteuid()).pw_name).encode('utf-16-le')"));
    EXPECT_EQ(N(product), PythonDigest("open('/etc/machine-id', 'rb').read()"));
    EXPECT_EQ(N(volume), PythonDigest("struct.pack('<I', os.statvfs('/').f_fsid & 0xFFFFFFFF)"));
    // Fresh each time, not cached.
    std::u16string again;
    HashUserName(again);
    EXPECT_EQ(again, user);
}

TEST(HashedIdentifiers, EachLogsItsStepAndTheDigest)
{
    LogCapture capture;
    std::u16string user, product, volume;
    HashUserName(user);
    HashProductId(product);
    HashSystemVolumeSerial(volume);
    auto messages = capture.Messages();
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0], "GetUserName Hashed : ");
    EXPECT_EQ(messages[1], N(user));
    EXPECT_EQ(messages[2], "GetProductID Hashed : ");
    EXPECT_EQ(messages[3], N(product));
    EXPECT_EQ(messages[4], "GetVolume Hashed : ");
    EXPECT_EQ(messages[5], N(volume));
    for (const auto& digest : {user, product, volume}) EXPECT_TRUE(std::regex_match(N(digest), kDigest));
}

TEST(HashedIdentifiers, UnknownUserGivesUnknown)
{
    // A user id without a password entry has no name to digest.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self);
    ASSERT_GT(n, 0);
    ASSERT_EQ(geteuid(), 0u) << "runs as root, as CI does, to become a user without a name";
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=54321", "--regid=54321", "--clear-groups"};
    argv.push_back(std::string(self, static_cast<size_t>(n)));
    argv.push_back("--hash-user");
    auto r = uttest::RunProcess(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "name:false hash:UNKNOWN\n");
}

TEST(HashedIdentifiers, EmptyMachineIdGivesUnknown)
{
    // The machine id stands in for the registry's ProductId; a private mount
    // namespace hides it behind an empty file for one child only.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self);
    ASSERT_GT(n, 0);
    ASSERT_EQ(geteuid(), 0u) << "runs as root, as CI does, to mount over /etc/machine-id";
    auto r = uttest::RunProcess({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                 "mount --bind /dev/null /etc/machine-id && exec \"$0\" --hash-product",
                                 std::string(self, static_cast<size_t>(n))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "hash:UNKNOWN\n");
}

TEST(OperatingSystem, QueryFillsNameVersionLocaleAndDomain)
{
    uttest::ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    LogCapture capture;
    std::u16string name, version, locale, domain = u"stale";
    QueryOperatingSystemInfo(name, version, locale, domain);
    EXPECT_EQ(N(name), OsReleaseValue("PRETTY_NAME"));
    auto uname = uttest::RunProcess({"/usr/bin/uname", "-r"});
    ASSERT_EQ(uname.exitCode, 0);
    uname.out.pop_back();
    EXPECT_EQ(N(version), OsReleaseValue("VERSION_ID") + "  Build " + uname.out);
    EXPECT_EQ(locale, u"1031");
    EXPECT_NE(domain, u"stale");

    auto messages = capture.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Cannot Find Domain from Win32_ComputerSystem");
    EXPECT_EQ(messages[1], "GetDomain From WMI fail or Empty Domain, will read domain using GetComputerNameEx");
    EXPECT_EQ(messages[2], "GetComputerNameEx Domain : " + N(domain));
}

TEST(OperatingSystem, UnknownLocaleKeepsThePreviousValue)
{
    uttest::ScopedEnv all("LC_ALL", nullptr);
    uttest::ScopedEnv msg("LC_MESSAGES", nullptr);
    uttest::ScopedEnv lang("LANG", "C.UTF-8");
    std::u16string name, version, locale = u"keep", domain;
    QueryOperatingSystemInfo(name, version, locale, domain);
    EXPECT_EQ(locale, u"keep");
    uttest::ScopedEnv us("LANG", "en_US.UTF-8");
    QueryOperatingSystemInfo(name, version, locale, domain);
    EXPECT_EQ(locale, u"1033");
}

TEST(OperatingSystem, WidthAndGmtOffset)
{
    EXPECT_EQ(GetOsPlatformBits(), 64);
    const std::pair<const char*, int32_t> zones[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 60}, {"EST5EDT,M3.2.0,M11.1.0", -300}, {"UTC0", 0}};
    for (const auto& z : zones) {
        uttest::ScopedEnv tz("TZ", z.first);
        EXPECT_EQ(GetGmtOffset(), z.second) << z.first;
    }
}

TEST(Folders, SpecialFoldersAndNames)
{
    uttest::DataFolders data;
    std::u16string user, common;
    ASSERT_TRUE(GetUserAppDataFolder(user));
    ASSERT_TRUE(GetCommonAppDataFolder(common));
    EXPECT_EQ(N(user), data.appData());
    EXPECT_EQ(N(common), data.programData());

    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::u16string computer = u"old", name = u"old";
    ASSERT_TRUE(GetComputerNameText(computer));
    EXPECT_EQ(N(computer), std::string(host).substr(0, std::string(host).find('.')));
    ASSERT_TRUE(GetUserNameText(name));
    EXPECT_FALSE(name.empty());
    if (geteuid() == 0) {
        EXPECT_EQ(name, u"root");
    }
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--hash-user") == 0) {
        std::u16string name, hash;
        bool ok = GetUserNameText(name);
        HashUserName(hash);
        std::cout << "name:" << (ok ? "true" : "false") << " hash:" << N(hash) << "\n";
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--hash-product") == 0) {
        std::u16string hash = u"old";
        HashProductId(hash);
        std::cout << "hash:" << N(hash) << "\n";
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
