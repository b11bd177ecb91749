// The configuration manager and the session values, on real store files.
// Cases that enable the log or beta mode run in a child process: the log
// takes only its first configuration per process.

#include <sys/stat.h>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "CUTConfigCommon.h"
#include "CUTConfigManager.h"
#include "CUTLoggerManager.h"
#include "CUTProductInfo.h"
#include "CUTRuntimeConfig.h"
#include "CUTStaticConfig.h"
#include "CUTStringConverter.h"
#include "CUTUserInfo.h"
#include "CUTXMLConfig.h"
#include "ConfigTestHelpers.h"
#include "QuilletSettings.h"
#include "UTUtilities.h"

using namespace uttest;

namespace {

using Manager = CUTConfigManager;
const Manager::Lifetime kShort = Manager::Lifetime::ShortLived;

// A text field of an exported record: absent (null text) or a text with the
// length the record carries (-1: up to the NUL).
struct Field {
    bool present = false;
    std::u16string text;
    int32_t length = -1;
    Field() = default;
    Field(const char16_t* t, int32_t len = -1) : present(t != nullptr), text(t ? t : u""), length(len) {}
};

class TestProduct : public CUTProductInfo {
public:
    // Fields in the order of their numbers, 1 to 10.
    explicit TestProduct(std::vector<Field> fields) : mFields(std::move(fields)) { mFields.resize(10); Sync(); }
    TestProduct(const TestProduct& o) : CUTProductInfo(o), mFields(o.mFields) { Sync(); }

#define TEST_PRODUCT_FIELD(Name, index)                                  \
    void Set##Name(const vorqSTRING&) override {}                       \
    const vorqSTRING& Get##Name() const override { return mRecords[index]; }
    TEST_PRODUCT_FIELD(SerialNumber, 0)
    TEST_PRODUCT_FIELD(ProductLineId, 1)
    TEST_PRODUCT_FIELD(ReleaseId, 2)
    TEST_PRODUCT_FIELD(ReleaseType, 3)
    TEST_PRODUCT_FIELD(CountryCode, 4)
    TEST_PRODUCT_FIELD(Language, 5)
    TEST_PRODUCT_FIELD(LicenseProductLineId, 6)
    TEST_PRODUCT_FIELD(LicenseReleaseId, 7)
    TEST_PRODUCT_FIELD(LicenseReleaseType, 8)
    TEST_PRODUCT_FIELD(ProgramType, 9)
#undef TEST_PRODUCT_FIELD

private:
    void Sync()
    {
        for (size_t i = 0; i < 10; ++i)
            mRecords[i] = vorqSTRING{mFields[i].present ? mFields[i].text.c_str() : nullptr, mFields[i].length};
    }
    std::vector<Field> mFields;
    vorqSTRING mRecords[10];
};

class TestUser : public CUTUserInfo {
public:
    explicit TestUser(Field login) : mLogin(std::move(login))
    {
        mRecord = vorqSTRING{mLogin.present ? mLogin.text.c_str() : nullptr, mLogin.length};
    }
    const vorqSTRING& GetLogin() const override { return mRecord; }
    void SetLogin(const vorqSTRING&) override {}

private:
    Field mLogin;
    vorqSTRING mRecord;
};

TestProduct FullProduct(const char16_t* releaseType = u"F")
{
    return TestProduct({u"SER-1", u"LINE1", u"REL1", releaseType, u"US", u"en", u"LICLINE", u"LICREL", u"LICTYPE",
                        u"PROG1"});
}

std::string LogPathOf(Manager& m) { return UTToUtf8(m.GetLogFilePath()); }

}  // namespace

// ---- settings ----

struct PayloadCase {
    const char* name;
    const char16_t* stored;
    const char16_t* storedBeta;
    bool beta;
    int64_t expected;
};

class ConfigPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(ConfigPayload, NeverBelowTheFloor)
{
    const PayloadCase& c = GetParam();
    DataFolders df;
    EXPECT_EQ(RunInChild([&] {
                  Manager m(kShort);
                  m.GetStaticConfig()->SetString(u"MaxPayloadSize", c.stored, true);
                  m.GetStaticConfig()->SetString(u"MaxPayloadSizeBeta", c.storedBeta, true);
                  if (c.beta) {
                      TestProduct beta = FullProduct(u"B");
                      m.InitProductInfo(&beta, nullptr);
                      ASSERT_TRUE(m.IsBeta());
                  }
                  EXPECT_EQ(m.GetMaxPayloadSize(), c.expected);
              }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigPayload,
                         ::testing::Values(PayloadCase{"Small", u"5000", u"300000", false, 10240},
                                           PayloadCase{"JustBelow", u"10239", u"300000", false, 10240},
                                           PayloadCase{"AtFloor", u"10240", u"300000", false, 10240},
                                           PayloadCase{"Large", u"200000", u"5000", false, 200000},
                                           PayloadCase{"Zero", u"0", u"300000", false, 10240},
                                           PayloadCase{"Unparsable", u"abc", u"300000", false, 102400},
                                           PayloadCase{"BetaSmall", u"200000", u"5000", true, 10240},
                                           PayloadCase{"BetaUsesBetaKey", u"5000", u"250000", true, 250000}),
                         [](const ::testing::TestParamInfo<PayloadCase>& i) { return std::string(i.param.name); });

TEST(ConfigManagerSettings, LimitMaxPayloadSizeOnlyBelowTheDiskLimit)
{
    DataFolders df;
    Manager m(kShort);
    m.LimitMaxPayloadSize(6000000);
    EXPECT_EQ(StoredValue(PiUiPath(df), "MaxPayloadSize"), std::optional<std::string>("102400"));
    m.LimitMaxPayloadSize(20000);
    EXPECT_EQ(StoredValue(PiUiPath(df), "MaxPayloadSize"), std::optional<std::string>("20000"));
    EXPECT_EQ(m.GetMaxPayloadSize(), 20000);
}

TEST(ConfigManagerSettings, TypedGettersReadTheirKeys)
{
    DataFolders df;
    {
        Manager setup(kShort);
        auto s = setup.GetStaticConfig();
        s->SetString(u"CommunicationTimeOut", u"1001", false);
        s->SetString(u"CommunicationWaitTime", u"1002", false);
        s->SetString(u"CommunicationCheckTime", u"1003", false);
        s->SetString(u"CommunicationRetryTimes", u"4", false);
        s->SetString(u"CommunicationRetryWaitTime", u"1005", false);
        s->SetString(u"CommunicationServerRestartWaitTime", u"1006", false);
        s->SetString(u"MaxFileCount", u"7", false);
        s->SetString(u"MaxDiskSpaceAllowableSize", u"1008", false);
        s->SetString(u"LogLevel", u"2", false);
        s->SetString(u"MaxLogFileSize", u"1010", false);
        s->SetString(u"MaxLogFileCount", u"11", false);
        EXPECT_TRUE(setup.SaveConfig());
    }
    Manager m(kShort);
    EXPECT_EQ(m.GetCommunicationTimeOut(), 1001);
    EXPECT_EQ(m.GetCommunicationWaitTime(), 1002);
    EXPECT_EQ(m.GetCommunicationCheckTime(), 1003);
    EXPECT_EQ(m.GetCommunicationRetryTimes(), 4);
    EXPECT_EQ(m.GetCommunicationRetryWaitTime(), 1005);
    EXPECT_EQ(m.GetCommunicationServerRestartWaitTime(), 1006);
    EXPECT_EQ(m.GetMaxFileCount(), 7);
    EXPECT_EQ(m.GetMaxDiskSpaceAllowableSize(), 1008);
    EXPECT_EQ(m.GetLogLevel(), 2);
    EXPECT_EQ(m.GetMaxLogFileSize(), 1010);
    EXPECT_EQ(m.GetMaxLogFileCount(), 11);
    EXPECT_FALSE(m.IsLoggingEnabled());
    EXPECT_EQ(m.GetReceivingHost(), u"" QUILLET_SETTING_RECEIVING_HOST);
}

TEST(ConfigManagerSettings, LoginAndTimestampReachOtherManagers)
{
    DataFolders df;
    Manager a(kShort);
    Manager b(kShort);
    EXPECT_EQ(b.GetStoredLogin(false), u"");
    EXPECT_EQ(b.GetLastSendTimestamp(false), -1);
    a.SetStoredLogin(u"alice", true);
    a.SetLastSendTimestamp(1700000123, true);
    EXPECT_EQ(b.GetStoredLogin(true), u"alice");
    EXPECT_EQ(b.GetLastSendTimestamp(true), 1700000123);
    Manager c(kShort);
    EXPECT_EQ(c.GetStoredLogin(false), u"alice");
    // Not saved yet: another manager still reads the file's value.
    a.SetLastSendTimestamp(1800000000, false);
    EXPECT_EQ(c.GetLastSendTimestamp(true), 1700000123);
    EXPECT_EQ(a.GetLastSendTimestamp(false), 1800000000);
}

// ---- receiving URL ----

struct UrlCase {
    const char* name;
    const char16_t* host;
    const char16_t* servlet;
    const char16_t* expected;
};

class ConfigReceivingUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ConfigReceivingUrl, OneSlashBetweenHostAndServlet)
{
    const UrlCase& c = GetParam();
    DataFolders df;
    {
        Manager setup(kShort);
        setup.GetStaticConfig()->SetString(u"ReceivingHost", c.host, true);
        setup.GetStaticConfig()->SetString(u"ReceivingServlet", c.servlet, true);
    }
    Manager m(kShort);
    EXPECT_EQ(UTToUtf8(m.GetReceivingURL()), UTToUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigReceivingUrl,
    ::testing::Values(
        UrlCase{"HostSlashServletSlash", u"https://h.invalid/UT/", u"/receiver.aspx",
                u"https://h.invalid/UT/receiver.aspx"},
        UrlCase{"NoSlashes", u"https://h.invalid/UT", u"receiver.aspx", u"https://h.invalid/UT/receiver.aspx"},
        UrlCase{"ServletSlashOnly", u"https://h.invalid/UT", u"/receiver.aspx",
                u"https://h.invalid/UT/receiver.aspx"},
        UrlCase{"HostSlashOnly", u"https://h.invalid/UT/", u"receiver.aspx", u"https://h.invalid/UT/receiver.aspx"},
        UrlCase{"OnlyOneSlashDropped", u"https://h.invalid/UT//", u"/r", u"https://h.invalid/UT//r"},
        UrlCase{"EmptyTextsAreDefaults", u"", u"", u"" QUILLET_SETTING_RECEIVING_HOST "/receiver.aspx"}),
    [](const ::testing::TestParamInfo<UrlCase>& i) { return std::string(i.param.name); });

TEST(ConfigReceivingUrlCache, ComputedOnceAndBetaHost)
{
    DataFolders df;
    Manager m(kShort);
    const std::u16string first = m.GetReceivingURL();
    EXPECT_EQ(first, u"" QUILLET_SETTING_RECEIVING_HOST "/receiver.aspx");
    m.GetStaticConfig()->SetString(u"ReceivingServlet", u"/other", true);
    EXPECT_EQ(m.GetReceivingURL(), first);

    EXPECT_EQ(RunInChild([] {
                  Manager beta(kShort);
                  TestProduct product = FullProduct(u"Beta");
                  beta.InitProductInfo(&product, nullptr);
                  EXPECT_EQ(beta.GetReceivingHost(), u"" QUILLET_SETTING_RECEIVING_HOST_BETA);
                  EXPECT_EQ(beta.GetReceivingURL(), u"" QUILLET_SETTING_RECEIVING_HOST_BETA "/other");
              }),
              0);
}

// ---- product information ----

struct ReleaseCase {
    const char* name;
    Field releaseType;
    bool beta;
};

class ConfigReleaseType : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ConfigReleaseType, DecidesBetaMode)
{
    const ReleaseCase& c = GetParam();
    DataFolders df;
    EXPECT_EQ(RunInChild([&] {
                  Manager m(kShort);
                  m.GetStaticConfig()->SetString(u"CommunicationWaitTimeBeta", u"1234", true);
                  std::vector<Field> fields = {u"S", u"LINE", u"REL", c.releaseType};
                  TestProduct product(fields);
                  m.InitProductInfo(&product, nullptr);
                  ASSERT_TRUE(m.IsProductInfoSet());
                  EXPECT_EQ(m.IsBeta(), c.beta);
                  EXPECT_EQ(m.GetReleaseType(),
                            c.releaseType.present ? c.releaseType.text.substr(0, c.releaseType.length < 0
                                                                                     ? std::u16string::npos
                                                                                     : c.releaseType.length)
                                                  : u"");
                  EXPECT_EQ(m.GetCommunicationWaitTime(), c.beta ? 1234 : 86400000);
                  EXPECT_EQ(m.IsLoggingEnabled(), c.beta);
                  EXPECT_EQ(m.GetLogLevel(), c.beta ? 5 : 3);
                  EXPECT_EQ(CUTSingleton<CUTLoggerManager>::Instance()->IsConfigured(), c.beta);
                  // Written for the next save only.
                  EXPECT_EQ(StoredValue(PiUiPath(df), "EnableLogging"), std::optional<std::string>("0"));
                  EXPECT_TRUE(m.SaveConfig());
                  EXPECT_EQ(StoredValue(PiUiPath(df), "EnableLogging"),
                            std::optional<std::string>(c.beta ? "1" : "0"));
                  EXPECT_EQ(StoredValue(PiUiPath(df), "LogLevel"), std::optional<std::string>(c.beta ? "5" : "3"));
                  if (c.beta) {
                      EXPECT_EQ(CUTSingleton<CUTLoggerManager>::Instance()->GetLevel(), 5);
                      UTLOG(UT_LOG_DEVDBG, "release type check");
                      EXPECT_NE(ReadFile(LogPathOf(m)).find("release type check"), std::string::npos);
                  }
              }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigReleaseType,
                         ::testing::Values(ReleaseCase{"UpperF", Field(u"F"), false},
                                           ReleaseCase{"LowerF", Field(u"f"), false},
                                           ReleaseCase{"OtherText", Field(u"B"), true},
                                           ReleaseCase{"StartsWithF", Field(u"Final"), true},
                                           ReleaseCase{"CountedF", Field(u"Fx", 1), false},
                                           ReleaseCase{"EmptyButPresent", Field(u"", 0), true},
                                           ReleaseCase{"NullText", Field(), false}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& i) { return std::string(i.param.name); });

struct MissingIdCase {
    const char* name;
    Field line;
    Field release;
};

class ConfigMissingIds : public ::testing::TestWithParam<MissingIdCase> {};

TEST_P(ConfigMissingIds, ProductNotAccepted)
{
    DataFolders df;
    Manager m(kShort);
    TestProduct product({u"S", GetParam().line, GetParam().release, u"F"});
    m.InitProductInfo(&product, nullptr);
    EXPECT_FALSE(m.IsProductInfoSet());
    EXPECT_EQ(m.GetProductFolderText(), u"");
    EXPECT_EQ(m.GetTranscriptFolder(), u"");
    EXPECT_FALSE(m.CheckProductStoreAccess());
    EXPECT_FALSE(m.CheckTranscriptFolderAccess());
    EXPECT_EQ(ListDir(df.appData() + "/Tessarin"), std::vector<std::string>{"QUILLET"});
    EXPECT_EQ(ListDir(df.appData() + "/Tessarin/QUILLET"), std::vector<std::string>{"ProdInd_UserDep.cur"});

    // A complete product is still accepted afterwards.
    TestProduct full = FullProduct();
    m.InitProductInfo(&full, nullptr);
    EXPECT_TRUE(m.IsProductInfoSet());
    EXPECT_EQ(m.GetProductFolderText(), u"QUILLET/LINE1_REL1");
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigMissingIds,
                         ::testing::Values(MissingIdCase{"EmptyRelease", Field(u"LINE"), Field(u"", 0)},
                                           MissingIdCase{"NullRelease", Field(u"LINE"), Field()},
                                           MissingIdCase{"NegativeLengthRelease", Field(u"LINE"), Field(u"R", -2)},
                                           MissingIdCase{"EmptyLine", Field(u""), Field(u"REL")},
                                           MissingIdCase{"NullLine", Field(), Field(u"REL")}),
                         [](const ::testing::TestParamInfo<MissingIdCase>& i) { return std::string(i.param.name); });

TEST(ConfigProductInfo, FirstHandInFillsEveryField)
{
    DataFolders df;
    Manager m(kShort);
    TestProduct product = FullProduct();
    TestUser user(Field(u"alice@example.invalid"));
    m.InitProductInfo(&product, &user);
    ASSERT_TRUE(m.IsProductInfoSet());
    EXPECT_FALSE(m.IsBeta());
    EXPECT_EQ(m.GetSerialNumber(), u"SER-1");
    EXPECT_EQ(m.GetProductLineId(), u"LINE1");
    EXPECT_EQ(m.GetReleaseId(), u"REL1");
    EXPECT_EQ(m.GetReleaseType(), u"F");
    EXPECT_EQ(m.GetCountryCode(), u"US");
    EXPECT_EQ(m.GetLanguage(), u"en");
    EXPECT_EQ(m.GetLicenseProductLineId(), u"LICLINE");
    EXPECT_EQ(m.GetLicenseReleaseId(), u"LICREL");
    EXPECT_EQ(m.GetLicenseReleaseType(), u"LICTYPE");
    EXPECT_EQ(m.GetProgramType(), u"PROG1");
    EXPECT_EQ(m.GetLoginValue(), u"alice@example.invalid");
    EXPECT_EQ(m.GetProductFolderText(), u"QUILLET/LINE1_REL1");
}

TEST(ConfigProductInfo, SecondHandInChangesOnlyLoginProgramTypeAndSerial)
{
    DataFolders df;
    Manager m(kShort);
    TestProduct first = FullProduct();
    TestUser alice(Field(u"alice"));
    m.InitProductInfo(&first, &alice);

    TestProduct second({u"SER-2", u"LINE2", u"REL2", u"B", u"DE", u"de", u"L2", u"R2", u"T2", u"PROG2"});
    TestUser bob(Field(u"bob"));
    m.InitProductInfo(&second, &bob);
    EXPECT_EQ(m.GetSerialNumber(), u"SER-2");
    EXPECT_EQ(m.GetProgramType(), u"PROG2");
    EXPECT_EQ(m.GetLoginValue(), u"bob");
    EXPECT_EQ(m.GetProductLineId(), u"LINE1");
    EXPECT_EQ(m.GetReleaseId(), u"REL1");
    EXPECT_EQ(m.GetReleaseType(), u"F");
    EXPECT_FALSE(m.IsBeta());
    EXPECT_EQ(m.GetCountryCode(), u"US");
    EXPECT_EQ(m.GetLanguage(), u"en");
    EXPECT_EQ(m.GetLicenseProductLineId(), u"LICLINE");
    EXPECT_EQ(m.GetProductFolderText(), u"QUILLET/LINE1_REL1");

    // The refresh path: no user keeps the login, null texts empty the fields.
    TestProduct blank({Field(), u"X", u"Y"});
    m.RefreshProductFields(&blank, nullptr);
    EXPECT_EQ(m.GetLoginValue(), u"bob");
    EXPECT_EQ(m.GetSerialNumber(), u"");
    EXPECT_EQ(m.GetProgramType(), u"");
    EXPECT_EQ(m.GetProductLineId(), u"LINE1");
}

TEST(ConfigProductInfo, RecordLengthsAreHonoured)
{
    DataFolders df;
    Manager m(kShort);
    struct Row {
        Field login;
        const char16_t* expected;
    } rows[] = {
        {Field(u"abcdef", 3), u"abc"},
        {Field(u"abcdef", -1), u"abcdef"},
        {Field(u"abcdef", 0), u""},
        {Field(u"abcdef", -7), u""},
        {Field(), u""},
    };
    for (const Row& r : rows) {
        TestUser user(r.login);
        m.RefreshProductFields(nullptr, &user);
        EXPECT_EQ(m.GetLoginValue(), r.expected) << UTToUtf8(r.login.text) << " " << r.login.length;
    }
}

// ---- folders and access checks ----

TEST(ConfigFolders, PathsAndProductChecks)
{
    DataFolders df;
    Manager m(kShort);
    const std::string root = df.appData() + "/Tessarin/QUILLET";
    EXPECT_EQ(UTToUtf8(m.GetRootFolder()), root);
    EXPECT_EQ(UTToUtf8(m.GetLogFolder()), root);
    EXPECT_EQ(UTToUtf8(m.GetLogFilePath()), root + "/QUILLETLog.log");
    EXPECT_FALSE(m.CheckProductStoreAccess());

    TestProduct product = FullProduct();
    m.InitProductInfo(&product, nullptr);
    const std::string transcripts = root + "/LINE1_REL1/Transcripts";
    EXPECT_EQ(UTToUtf8(m.GetTranscriptFolder()), transcripts);
    EXPECT_FALSE(PathExists(transcripts));
    EXPECT_TRUE(m.CheckTranscriptFolderAccess());
    EXPECT_TRUE(PathExists(transcripts));
    EXPECT_TRUE(ListDir(transcripts).empty()) << "the probe folder is removed";

    EXPECT_FALSE(m.CheckProductStoreAccess()) << "not loaded yet";
    EXPECT_TRUE(m.GetStaticConfig()->LoadProductStore(m.GetProductFolderText()));
    EXPECT_TRUE(m.CheckProductStoreAccess());
    EXPECT_TRUE(PathExists(PdUdPath(df, "QUILLET/LINE1_REL1")));
}

TEST(ConfigFolders, TranscriptFolderThatCannotBeMade)
{
    DataFolders df;
    Manager m(kShort);
    TestProduct product = FullProduct();
    m.InitProductInfo(&product, nullptr);
    WriteFile(df.appData() + "/Tessarin/QUILLET/LINE1_REL1", "a file where the product folder belongs");
    EXPECT_FALSE(m.CheckTranscriptFolderAccess());
    EXPECT_FALSE(m.GetStaticConfig()->LoadProductStore(m.GetProductFolderText()));
    EXPECT_FALSE(m.CheckProductStoreAccess());
}

namespace {

// Runs CheckAccess in a child whose log is configured at level 5 into
// logFolder; returns the log's text, with the result in 'ok'.
std::string CheckAccessWithLog(const std::string& logFolder, bool& ok)
{
    const std::string logFile = logFolder + "/QUILLETLog.log";
    const int code = RunInChild([&] {
        CUTSingleton<CUTLoggerManager>::Instance()->Configure(
            UTFromUtf8(logFolder).c_str(), UTFromUtf8(logFile).c_str(), 1 << 20, 3, 5);
        Manager m(kShort);
        _exit(m.CheckAccess() ? 10 : 11);
    });
    EXPECT_TRUE(code == 10 || code == 11) << code;
    ok = code == 10;
    return ReadFile(logFile);
}

bool HasLine(const std::string& log, const std::string& level, const std::string& text)
{
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(level, 0) == 0 && line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

TEST(ConfigAccess, AllWritable)
{
    DataFolders df;
    TempDir logs;
    bool ok = false;
    const std::string log = CheckAccessWithLog(logs.path(), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(log.find("Have no access"), std::string::npos) << log;
}

TEST(ConfigAccess, UnwritablePiUiFolderOnlyLogsAtLevelFive)
{
    DataFolders df;
    TempDir logs;
    WriteFile(df.root().sub("plain-file"), "x");
    ScopedEnv programData("PROGRAMDATA", df.root().sub("plain-file/programdata").c_str());
    bool ok = false;
    const std::string log = CheckAccessWithLog(logs.path(), ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(HasLine(log, "Devdbg", "Have no access to PI_UI folder!")) << log;
    EXPECT_TRUE(HasLine(log, "Devdbg", "don't have permission to write to the PI_UI file")) << log;
    EXPECT_EQ(log.find("PI_UD"), std::string::npos) << log;
}

TEST(ConfigAccess, PiUdFolderThatCannotBeCreatedFails)
{
    DataFolders df;
    TempDir logs;
    WriteFile(df.root().sub("plain-file"), "x");
    ScopedEnv appData("APPDATA", df.root().sub("plain-file/appdata").c_str());
    bool ok = true;
    const std::string log = CheckAccessWithLog(logs.path(), ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(HasLine(log, "Error", "Have no access to PI_UD folder!")) << log;
    EXPECT_TRUE(HasLine(log, "Error", "Have no access to PI_UD Config File!")) << log;
    EXPECT_EQ(log.find("PI_UI folder"), std::string::npos) << log;
}

TEST(ConfigAccess, PiUdFileThatCannotBeOpenedFails)
{
    DataFolders df;
    TempDir logs;
    // A folder where the store file belongs: it never opens for update.
    ASSERT_EQ(mkdir((df.appData() + "/Tessarin").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((df.appData() + "/Tessarin/QUILLET").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(PiUdPath(df).c_str(), 0700), 0);
    bool ok = true;
    const std::string log = CheckAccessWithLog(logs.path(), ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(HasLine(log, "Error", "Have no access to PI_UD Config File!")) << log;
    EXPECT_EQ(log.find("PI_UD folder"), std::string::npos) << log;
}

// ---- creation, lifetime, session values ----

TEST(ConfigManagerLifetime, StoredEnableLoggingConfiguresTheLog)
{
    DataFolders df;
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(df.programData() + "/Tessarin/QUILLET").c_str()));
    WriteStoreFile(PiUiPath(df),
                   StoreXml("PROD_IND_USER_IND", "<EnableLogging value=\"1\"/><LogLevel value=\"4\"/>"));
    EXPECT_EQ(RunInChild([&] {
                  Manager m(kShort);
                  CUTLoggerManager* log = CUTSingleton<CUTLoggerManager>::Instance();
                  ASSERT_TRUE(log->IsConfigured());
                  EXPECT_EQ(log->GetLevel(), 4);
                  UTLOG(UT_LOG_DBG, "configured from the store");
                  EXPECT_NE(ReadFile(LogPathOf(m)).find("configured from the store"), std::string::npos);
              }),
              0);
}

TEST(ConfigManagerLifetime, FreshStartCreatesStoresAndSessionValues)
{
    DataFolders df;
    Manager a(kShort);
    Manager b(kShort);
    EXPECT_TRUE(PathExists(PiUiPath(df)));
    EXPECT_TRUE(PathExists(PiUdPath(df)));

    const std::u16string id = a.GetSessionId();
    ASSERT_EQ(id.size(), 38u);
    EXPECT_EQ(id.front(), u'{');
    EXPECT_EQ(id.back(), u'}');
    EXPECT_NE(id, b.GetSessionId());
    EXPECT_EQ(a.GetSessionId(), id);

    EXPECT_EQ(a.GetStartTime(), -1);
    EXPECT_EQ(a.GetEndTime(), -1);
    EXPECT_EQ(a.GetCrashFlag(), 0);
    EXPECT_FALSE(a.GetTransferFlag());
    EXPECT_FALSE(a.IsProductInfoSet());
    a.SetStartTime(1700000000);
    a.SetEndTime(1700000100);
    a.SetCrashFlag(1);
    a.SetTransferFlag(true);
    EXPECT_EQ(a.GetStartTime(), 1700000000);
    EXPECT_EQ(a.GetEndTime(), 1700000100);
    EXPECT_EQ(a.GetCrashFlag(), 1);
    EXPECT_TRUE(a.GetTransferFlag());
    EXPECT_EQ(b.GetStartTime(), -1);
    EXPECT_EQ(a.GetRuntimeConfig()->GetStartTime(), 1700000000);
    EXPECT_EQ(UTToUtf8(a.GetUTComponentVersion()), QUILLET_SETTING_VERSION_TEXT);
}

TEST(ConfigManagerLifetime, OnlyTheProcessWideManagerTakesTheKeyTableWithIt)
{
    DataFolders df;
    CUTSingleton<CUTConfigCommon>::Instance();
    { Manager shortLived(kShort); }
    EXPECT_NE(CUTSingleton<CUTConfigCommon>::Peek(), nullptr);

    Manager* processWide = CUTSingleton<Manager>::Instance();
    EXPECT_EQ(CUTSingleton<Manager>::Instance(), processWide);
    processWide->SetStoredLogin(u"carol", true);
    CUTSingleton<Manager>::Destroy();
    EXPECT_EQ(CUTSingleton<Manager>::Peek(), nullptr);
    EXPECT_EQ(CUTSingleton<CUTConfigCommon>::Peek(), nullptr);

    Manager later(kShort);
    EXPECT_EQ(later.GetStoredLogin(false), u"carol");
}

TEST(ConfigManagerLifetime, OperatingSystemFactsAreFilledOnRequest)
{
    DataFolders df;
    Manager m(kShort);
    std::u16string name, locale, servicePack;
    m.GetOsInfo(name, locale, servicePack);
    if (ReadFile("/etc/os-release").find("PRETTY_NAME=") != std::string::npos) {
        EXPECT_FALSE(name.empty());
    }
    std::u16string again;
    std::u16string l2, s2;
    m.GetOsInfo(again, l2, s2);
    EXPECT_EQ(again, name);
    EXPECT_EQ(s2, servicePack);
}

// The daemon and timer threads read the manager while the host writes.
TEST(ConfigManagerThreads, ConcurrentReadersAndWriters)
{
    DataFolders df;
    Manager m(kShort);
    TestProduct product = FullProduct();
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
            }
            for (int i = 0; i < 40; ++i) {
                EXPECT_FALSE(m.GetReceivingURL().empty());
                EXPECT_FALSE(m.GetLogFilePath().empty());
                EXPECT_GE(m.GetMaxPayloadSize(), 10240);
                m.GetTranscriptFolder();
                m.GetSessionId();
                m.GetSerialNumber();
                if (t == 0) {
                    m.SetLastSendTimestamp(1700000000 + i, i % 4 == 0);
                    m.SetTransferFlag(i % 2 == 0);
                }
                if (t == 1) {
                    m.InitProductInfo(&product, nullptr);
                    m.SetEndTime(i);
                }
                if (t == 2) {
                    EXPECT_GE(m.GetLastSendTimestamp(i % 5 == 0), -1);
                }
                if (t == 3 && i % 10 == 0)
                    m.SaveConfig();
            }
        });
    }
    go = true;
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(m.IsProductInfoSet());
    EXPECT_EQ(UTToUtf8(m.GetTranscriptFolder()), df.appData() + "/Tessarin/QUILLET/LINE1_REL1/Transcripts");
    EXPECT_TRUE(ParseStoreFile(PiUdPath(df)).ok);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
