// Key table, store files, typed lookup and the named lock, on real files
// and real processes.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "CUTConfigCommon.h"
#include "CUTNamedLock.h"
#include "CUTRuntimeConfig.h"
#include "CUTStaticConfig.h"
#include "CUTStringConverter.h"
#include "CUTXMLConfig.h"
#include "ConfigTestHelpers.h"
#include "QuilletSettings.h"
#include "UTUtilities.h"

using namespace uttest;

namespace {

const std::map<std::string, std::string> kPiUiDefaults = {
    {"CommunicationTimeOut", "30000"},
    {"CommunicationWaitTime", "86400000"},
    {"CommunicationWaitTimeBeta", "86400000"},
    {"CommunicationCheckTime", "3600000"},
    {"CommunicationRetryTimes", "3"},
    {"CommunicationRetryWaitTime", "300000"},
    {"CommunicationServerRestartWaitTime", "900000"},
    {"ReceivingHost", QUILLET_SETTING_RECEIVING_HOST},
    {"ReceivingHostBeta", QUILLET_SETTING_RECEIVING_HOST_BETA},
    {"ReceivingServlet", "/receiver.aspx"},
    {"MaxPayloadSize", "102400"},
    {"MaxPayloadSizeBeta", "300000"},
    {"MaxDiskSpaceAllowableSize", "5242880"},
    {"MaxFileCount", "500"},
    {"EnableLogging", "0"},
    {"LogLevel", "3"},
    {"MaxLogFileSize", "51200"},
    {"MaxLogFileCount", "3"},
    {"NetworkUtilThreshold", "7"},
    {"ExpectedCompressionRatio", "10"},
};

std::map<std::string, std::string> Values(const ParsedStore& s)
{
    std::map<std::string, std::string> out;
    for (const auto& v : s.values)
        out[v.first] = v.second.value_or("<no attribute>");
    return out;
}

void ExpectDefaultStore(const std::string& path, const std::string& root,
                        const std::map<std::string, std::string>& values)
{
    ParsedStore s = ParseStoreFile(path);
    ASSERT_TRUE(s.ok) << path << ": " << s.error;
    EXPECT_TRUE(s.declaration) << path;
    EXPECT_EQ(s.root, root);
    EXPECT_EQ(s.rootAttributes["version"], QUILLET_SETTING_VERSION_TEXT);
    EXPECT_EQ(s.childCount, values.size());
    EXPECT_EQ(Values(s), values);
}

}  // namespace

TEST(ConfigKeyTable, DefaultsScopesAndRanges)
{
    CUTConfigCommon* table = CUTSingleton<CUTConfigCommon>::Instance();
    struct Row {
        const char16_t* key;
        const char16_t* def;
        int32_t store;
        int32_t range;
    } rows[] = {
        {u"LogLevel", u"3", 0, 2},
        {u"NetworkUtilThreshold", u"7", 0, 0},
        {u"ReceivingServlet", u"/receiver.aspx", 0, -1},
        {u"LastSendTimestamp", u"-1", 2, 1},
        {u"TessarinLogin", u"", 2, -1},
        {u"NoSuchKey", nullptr, -1, -1},
    };
    for (const Row& r : rows) {
        const char16_t* def = table->GetDefault(r.key);
        if (r.def == nullptr) {
            EXPECT_EQ(def, nullptr);
        } else {
            EXPECT_EQ(std::u16string(def ? def : u"<null>"), r.def);
        }
        EXPECT_EQ(table->GetStore(r.key), r.store) << UTToUtf8(r.key);
        EXPECT_EQ(table->GetRange(r.key), r.range) << UTToUtf8(r.key);
    }
    EXPECT_EQ(table->GetEntries().size(), 22u);
}

TEST(ConfigStoreFiles, FirstStartCreatesThreeFoldersAndFiles)
{
    DataFolders df;
    CUTStaticConfig config(u"QUILLET", u"QUILLET/P1_R1");

    EXPECT_TRUE(config.IsProductStoreLoaded());
    EXPECT_TRUE(config.IsPiUiUsable());
    ExpectDefaultStore(PiUiPath(df), "PROD_IND_USER_IND", kPiUiDefaults);
    ExpectDefaultStore(PiUdPath(df), "PROD_IND_USER_DEP", {{"LastSendTimestamp", "-1"}, {"TessarinLogin", ""}});
    ExpectDefaultStore(PdUdPath(df, "QUILLET/P1_R1"), "PROD_DEP_USER_DEP", {});
    // Scrambled on disk: the raw bytes are no XML.
    EXPECT_FALSE(ParseStoreFile(PiUiPath(df), false).ok);
}

TEST(ConfigStoreFiles, ValuesSurviveANewProcessView)
{
    DataFolders df;
    {
        CUTStaticConfig config(u"QUILLET", u"");
        config.SetNumber(u"LastSendTimestamp", 1700000000, true);
        config.SetString(u"TessarinLogin", u"J\u00fcrgen <&>", false);
        config.SetInt(u"MaxFileCount", 42, false);
        EXPECT_TRUE(config.SaveAll());
    }
    EXPECT_EQ(StoredValue(PiUdPath(df), "TessarinLogin"), std::optional<std::string>("J\xc3\xbcrgen <&>"));
    CUTStaticConfig again(u"QUILLET", u"");
    EXPECT_EQ(again.GetNumber(u"LastSendTimestamp", false), 1700000000);
    EXPECT_EQ(again.GetString(u"TessarinLogin", false), u"J\u00fcrgen <&>");
    EXPECT_EQ(again.GetInt(u"MaxFileCount", false), 42);
}

// A stored text that is missing, empty, unparsable or out of range reads as
// the key's default; scope 0 writes it back (at once for a missing or empty
// text, with the next save otherwise), scope 2 leaves the file alone.
struct FallbackCase {
    const char* name;
    int scope;
    const char* element;
    const char16_t* key;
    char kind;  // i: 32-bit, n: 64-bit, b: boolean
    int64_t expected;
    std::optional<std::string> onDiskAtOnce;
    std::optional<std::string> onDiskAfterSave;
};

class ConfigFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(ConfigFallback, ReadsDefaultAndWritesBackAsSpecified)
{
    const FallbackCase& c = GetParam();
    DataFolders df;
    { CUTStaticConfig init(u"QUILLET", u""); }
    const std::string path = c.scope == 0 ? PiUiPath(df) : PiUdPath(df);
    WriteStoreFile(path, StoreXml(c.scope == 0 ? "PROD_IND_USER_IND" : "PROD_IND_USER_DEP", c.element));

    CUTStaticConfig config(u"QUILLET", u"");
    int64_t value = 0;
    switch (c.kind) {
    case 'i':
        value = config.GetInt(c.key, false);
        break;
    case 'n':
        value = config.GetNumber(c.key, false);
        break;
    default:
        value = config.GetBool(c.key, false) ? 1 : 0;
        break;
    }
    EXPECT_EQ(value, c.expected);
    const std::string key = UTToUtf8(c.key);
    EXPECT_EQ(StoredValue(path, key), c.onDiskAtOnce) << "before the save";
    config.SaveAll();
    EXPECT_EQ(StoredValue(path, key), c.onDiskAfterSave) << "after the save";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFallback,
    ::testing::Values(
        FallbackCase{"LogLevelOutOfRange", 0, "<LogLevel value=\"9\"/>", u"LogLevel", 'i', 3, "9", "3"},
        FallbackCase{"PayloadWithoutDigits", 0, "<MaxPayloadSize value=\"abc\"/>", u"MaxPayloadSize", 'n', 102400,
                     "abc", "102400"},
        FallbackCase{"PayloadEmptyText", 0, "<MaxPayloadSize value=\"\"/>", u"MaxPayloadSize", 'n', 102400,
                     "102400", "102400"},
        FallbackCase{"EmptyElementWithoutAttribute", 0, "<MaxFileCount/>", u"MaxFileCount", 'i', 500, "500",
                     "500"},
        FallbackCase{"KeyMissing", 0, "", u"LogLevel", 'i', 3, "3", "3"},
        FallbackCase{"FirstAttributeOfAnyName", 0, "<MaxFileCount count=\"42\"/>", u"MaxFileCount", 'i', 42, "42",
                     "42"},
        FallbackCase{"LeadingBlankTrailingText", 0, "<LogLevel value=\" 4x\"/>", u"LogLevel", 'i', 4, " 4x",
                     " 4x"},
        FallbackCase{"PercentAbove100", 0, "<NetworkUtilThreshold value=\"101\"/>", u"NetworkUtilThreshold", 'i',
                     7, "101", "7"},
        FallbackCase{"NegativeCount", 0, "<CommunicationRetryTimes value=\"-2\"/>", u"CommunicationRetryTimes",
                     'i', 3, "-2", "3"},
        FallbackCase{"Int32Overflow", 0, "<MaxFileCount value=\"4294967296\"/>", u"MaxFileCount", 'i', 500,
                     "4294967296", "500"},
        FallbackCase{"Int64Overflow", 0, "<MaxLogFileSize value=\"99999999999999999999\"/>", u"MaxLogFileSize",
                     'n', 51200, "99999999999999999999", "51200"},
        FallbackCase{"BoolTwo", 0, "<EnableLogging value=\"2\"/>", u"EnableLogging", 'b', 0, "2", "0"},
        FallbackCase{"BoolOne", 0, "<EnableLogging value=\"1\"/>", u"EnableLogging", 'b', 1, "1", "1"},
        FallbackCase{"TimestampMinusOne", 2, "<LastSendTimestamp value=\"-1\"/>", u"LastSendTimestamp", 'n', -1,
                     "-1", "-1"},
        FallbackCase{"TimestampGarbageNotWrittenBack", 2, "<LastSendTimestamp value=\"abc\"/>",
                     u"LastSendTimestamp", 'n', -1, "abc", "abc"},
        FallbackCase{"TimestampStored", 2, "<LastSendTimestamp value=\"1700000000\"/>", u"LastSendTimestamp", 'n',
                     1700000000, "1700000000", "1700000000"}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

TEST(ConfigStoreFiles, PlainReadOfScopeTwoLeavesStoreUnchanged)
{
    DataFolders df;
    CUTStaticConfig config(u"QUILLET", u"");
    EXPECT_EQ(config.GetNumber(u"LastSendTimestamp", false), -1);
    EXPECT_FALSE(config.GetStore(UT_SCOPE_PI_UD)->IsChanged());
    // A scope-0 fallback marks the store changed without saving it.
    config.GetStore(UT_SCOPE_PI_UI)->Set(u"LogLevel", u"7", true);
    EXPECT_EQ(config.GetInt(u"LogLevel", false), 3);
    EXPECT_TRUE(config.GetStore(UT_SCOPE_PI_UI)->IsChanged());
    // With reload the write-back is saved at once.
    config.GetStore(UT_SCOPE_PI_UI)->Set(u"LogLevel", u"8", true);
    EXPECT_EQ(config.GetInt(u"LogLevel", true), 3);
    EXPECT_EQ(StoredValue(PiUiPath(df), "LogLevel"), std::optional<std::string>("3"));
}

// Files that cannot be read as a store are replaced by one with defaults;
// what the unreadable file held is gone, nothing else is.
struct UnreadableCase {
    const char* name;
    std::function<std::string()> bytes;
};

class ConfigUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(ConfigUnreadable, ReplacedByDefaults)
{
    DataFolders df;
    {
        CUTStaticConfig init(u"QUILLET", u"");
        init.SetString(u"TessarinLogin", u"kept", true);
    }
    WriteFile(PiUiPath(df), GetParam().bytes());

    CUTStaticConfig config(u"QUILLET", u"");
    EXPECT_TRUE(config.IsPiUiUsable());
    EXPECT_EQ(config.GetInt(u"LogLevel", false), 3);
    ExpectDefaultStore(PiUiPath(df), "PROD_IND_USER_IND", kPiUiDefaults);
    EXPECT_EQ(config.GetString(u"TessarinLogin", false), u"kept");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigUnreadable,
    ::testing::Values(
        UnreadableCase{"RandomBytes",
                       [] {
                           std::mt19937 rng(1234);
                           std::string b(4096, '\0');
                           for (char& c : b)
                               c = static_cast<char>(rng() & 0xFF);
                           return b;
                       }},
        UnreadableCase{"PlainXmlWhileScrambling",
                       [] { return StoreXml("PROD_IND_USER_IND", "<LogLevel value=\"4\"/>"); }},
        UnreadableCase{"EmptyFile", [] { return std::string(); }},
        UnreadableCase{"ScrambledNonsense", [] { return Unscramble("this is not xml at all"); }}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

TEST(ConfigStoreFiles, DecodeMarkerSwitchesToPlainXml)
{
    DataFolders df;
    const std::string shared = df.programData() + "/Tessarin/QUILLET";
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(shared).c_str()));
    WriteFile(shared + "/decode.xml", "");
    WriteStoreFile(PiUiPath(df), StoreXml("PROD_IND_USER_IND", "<LogLevel value=\"4\"/>"), false);

    // The switch lasts for the rest of the process: use a child.
    EXPECT_EQ(RunInChild([] {
                  EXPECT_TRUE(CUTXMLConfig::IsScramblingOn());
                  CUTRuntimeConfig runtime;
                  EXPECT_FALSE(CUTXMLConfig::IsScramblingOn());
                  CUTStaticConfig config(u"QUILLET", u"");
                  EXPECT_EQ(config.GetInt(u"LogLevel", false), 4);
                  config.SetInt(u"LogLevel", 1, true);
              }),
              0);
    EXPECT_TRUE(CUTXMLConfig::IsScramblingOn());

    ParsedStore piUi = ParseStoreFile(PiUiPath(df), false);
    ASSERT_TRUE(piUi.ok) << piUi.error;
    EXPECT_EQ(piUi.values["LogLevel"], std::optional<std::string>("1"));
    ParsedStore piUd = ParseStoreFile(PiUdPath(df), false);
    ASSERT_TRUE(piUd.ok) << piUd.error;
    EXPECT_EQ(piUd.values["LastSendTimestamp"], std::optional<std::string>("-1"));
}

TEST(ConfigStoreFiles, UncreatableStoreWorksInMemory)
{
    TempDir root;
    WriteFile(root.sub("file"), "x");
    // Both base folders lie below a regular file: nothing can be created.
    ScopedEnv appData("APPDATA", root.sub("file/appdata").c_str());
    ScopedEnv programData("PROGRAMDATA", root.sub("file/programdata").c_str());

    CUTStaticConfig config(u"QUILLET", u"");
    EXPECT_FALSE(config.IsPiUiUsable());
    EXPECT_TRUE(config.GetStore(UT_SCOPE_PI_UD)->IsBroken());
    EXPECT_FALSE(config.GetStore(UT_SCOPE_PI_UD)->IsWritable());
    EXPECT_EQ(config.GetInt(u"LogLevel", true), 3);
    config.SetString(u"TessarinLogin", u"bob", true);
    config.SetInt(u"MaxFileCount", 7, true);
    EXPECT_EQ(config.GetString(u"TessarinLogin", false), u"bob");
    EXPECT_EQ(config.GetInt(u"MaxFileCount", false), 7);
    EXPECT_FALSE(config.SaveAll());
    EXPECT_EQ(ListDir(root.path()), std::vector<std::string>{"file"});
}

TEST(ConfigStoreFiles, ReloadSeesAnotherWriter)
{
    DataFolders df;
    CUTXMLConfig reader(UT_SCOPE_PI_UD, u"QUILLET");
    reader.Load();
    CUTXMLConfig writer(UT_SCOPE_PI_UD, u"QUILLET");
    writer.Load();
    writer.Set(u"LastSendTimestamp", u"1234", true);

    EXPECT_EQ(reader.Get(u"LastSendTimestamp", false), std::optional<std::u16string>(u"-1"));
    EXPECT_EQ(reader.Get(u"LastSendTimestamp", true), std::optional<std::u16string>(u"1234"));
    EXPECT_EQ(reader.Get(u"LastSendTimestamp", false), std::optional<std::u16string>(u"1234"));
    EXPECT_EQ(reader.Get(u"NotThere", true), std::nullopt);
    // An empty value counts as missing for a plain read only.
    EXPECT_EQ(reader.Get(u"TessarinLogin", false), std::nullopt);
    EXPECT_EQ(reader.Get(u"TessarinLogin", true), std::optional<std::u16string>(u""));
}

TEST(ConfigStoreFiles, ProductStoreLoadsIntoPlaceAndReportsWritable)
{
    DataFolders df;
    CUTStaticConfig config(u"QUILLET", u"");
    EXPECT_FALSE(config.IsProductStoreLoaded());
    EXPECT_EQ(config.GetStore(UT_SCOPE_PD_UD), nullptr);
    EXPECT_TRUE(config.LoadProductStore(u"QUILLET/LINE_REL"));
    EXPECT_TRUE(config.IsProductStoreLoaded());
    ExpectDefaultStore(PdUdPath(df, "QUILLET/LINE_REL"), "PROD_DEP_USER_DEP", {});

    // A product folder that cannot be made: not writable.
    WriteFile(df.appData() + "/Tessarin/QUILLET/BLOCK_X", "file");
    EXPECT_FALSE(config.LoadProductStore(u"QUILLET/BLOCK_X/sub"));
    EXPECT_TRUE(config.GetStore(UT_SCOPE_PD_UD)->IsBroken());
}

TEST(ConfigStoreLockName, PathRules)
{
    EXPECT_EQ(CUTXMLConfig::LockNameForPath(u"/a/b/c.cur"), u"_a_b_c.cur");
    const std::u16string p259 = u"/" + std::u16string(258, u'x');
    const std::u16string p260 = u"/" + std::u16string(259, u'x');
    EXPECT_EQ(CUTXMLConfig::LockNameForPath(p259), u"_" + std::u16string(258, u'x'));
    EXPECT_EQ(CUTXMLConfig::LockNameForPath(p260), u"UT_FILE_LOCK_CONFIG_FILE");

    DataFolders df;
    CUTXMLConfig store(UT_SCOPE_PI_UD, u"QUILLET");
    std::string expected = PiUdPath(df);
    for (char& c : expected)
        if (c == '/')
            c = '_';
    EXPECT_EQ(UTToUtf8(store.GetLockName()), expected);
}

// ---- store files this user cannot write or read ----

namespace {

const char kChildNonWritablePiUi[] = "--child-nonwritable-piui";
const char kChildWriteOnlyPiUd[] = "--child-writeonly-piud";

int ChildFailures(int failures) { return failures == 0 ? 0 : 1; }

#define CHILD_CHECK(cond)                                               \
    do {                                                                \
        if (!(cond)) {                                                  \
            std::fprintf(stderr, "child check failed: %s\n", #cond);   \
            ++failures;                                                 \
        }                                                               \
    } while (0)

// Runs as the user who cannot write the PI_UI file; the parent then checks
// the files.
int ChildNonWritablePiUi()
{
    int failures = 0;
    CUTStaticConfig config(u"QUILLET", u"");
    CHILD_CHECK(!config.IsPiUiUsable());
    CHILD_CHECK(config.StoreForKey(u"LogLevel") == config.GetStore(UT_SCOPE_PI_UD));
    CHILD_CHECK(config.GetInt(u"LogLevel", false) == 3);  // not the PI_UI file's 4
    CHILD_CHECK(config.GetInt(u"MaxFileCount", false) == 500);
    config.SetInt(u"LogLevel", 2, true);
    CHILD_CHECK(config.GetInt(u"LogLevel", true) == 2);
    return ChildFailures(failures);
}

// Runs as the owner of a PI_UD file that it may write but not read.
int ChildWriteOnlyPiUd()
{
    int failures = 0;
    CUTStaticConfig config(u"QUILLET", u"");
    CHILD_CHECK(config.GetStore(UT_SCOPE_PI_UD)->IsBroken());
    CHILD_CHECK(config.GetString(u"TessarinLogin", false).empty());
    config.SetString(u"TessarinLogin", u"in memory", true);
    CHILD_CHECK(config.GetString(u"TessarinLogin", false) == u"in memory");
    config.SaveAll();
    return ChildFailures(failures);
}

#undef CHILD_CHECK

// Runs this test program in a child mode as an ordinary user: as root
// through setpriv (uid 65534, which then owns the per-user folder), else
// as the current user. prepare gets the uid that will run the child.
void RunChildAsUser(const DataFolders& df, const char* mode, int (*body)(),
                    const std::function<void(uid_t)>& prepare)
{
    if (geteuid() != 0) {
        prepare(geteuid());
        ASSERT_EQ(RunInChild([&] { EXPECT_EQ(body(), 0); }), 0);
        return;
    }
    const uid_t nobody = 65534;
    const std::string root = df.root().path();
    const std::string runtime = root + "/runtime";
    const std::string program = root + "/config_store_child";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    WriteFile(program, ReadFile("/proc/self/exe"));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(df.programData() + "/Tessarin/QUILLET").c_str()));
    for (const std::string& p : {root, df.programData(), df.programData() + "/Tessarin",
                                 df.programData() + "/Tessarin/QUILLET"})
        ASSERT_EQ(chmod(p.c_str(), 0755), 0) << p;
    for (const std::string& p : {df.appData(), runtime})
        ASSERT_EQ(chown(p.c_str(), nobody, nobody), 0) << p;
    prepare(nobody);

    ProcessResult r = RunProcess(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program, mode},
        {{"APPDATA", df.appData()}, {"PROGRAMDATA", df.programData()}, {"XDG_RUNTIME_DIR", runtime},
         {"HOME", df.appData()}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace

TEST(ConfigStoreAccess, NonWritablePiUiMovesScopeZeroKeysToPiUd)
{
    DataFolders df;
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(df.programData() + "/Tessarin/QUILLET").c_str()));
    WriteStoreFile(PiUiPath(df),
                   StoreXml("PROD_IND_USER_IND", "<LogLevel value=\"4\"/><MaxFileCount value=\"42\"/>"));
    const std::string piUiBefore = ReadFile(PiUiPath(df));

    // Root owns the PI_UI file; for root itself it is made read-only.
    RunChildAsUser(df, kChildNonWritablePiUi, ChildNonWritablePiUi, [&](uid_t runner) {
        ASSERT_EQ(chmod(PiUiPath(df).c_str(), runner == 0 ? 0644 : 0444), 0);
    });

    EXPECT_EQ(ReadFile(PiUiPath(df)), piUiBefore) << "the PI_UI file is not touched";
    ParsedStore piUd = ParseStoreFile(PiUdPath(df));
    ASSERT_TRUE(piUd.ok) << piUd.error;
    EXPECT_EQ(piUd.values["LogLevel"], std::optional<std::string>("2"));
    EXPECT_EQ(piUd.values["MaxFileCount"], std::optional<std::string>("500"));
    EXPECT_EQ(piUd.values["LastSendTimestamp"], std::optional<std::string>("-1"));
}

TEST(ConfigStoreAccess, FileThatCannotBeOpenedIsNotReplaced)
{
    DataFolders df;
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(df.appData() + "/Tessarin/QUILLET").c_str()));
    WriteStoreFile(PiUdPath(df), StoreXml("PROD_IND_USER_DEP", "<TessarinLogin value=\"stored\"/>"));
    const std::string before = ReadFile(PiUdPath(df));

    RunChildAsUser(df, kChildWriteOnlyPiUd, ChildWriteOnlyPiUd, [&](uid_t runner) {
        for (const std::string& p : {df.appData() + "/Tessarin", df.appData() + "/Tessarin/QUILLET", PiUdPath(df)})
            ASSERT_EQ(chown(p.c_str(), runner, runner), 0) << p;
        ASSERT_EQ(chmod(PiUdPath(df).c_str(), 0200), 0);
    });

    ASSERT_EQ(chmod(PiUdPath(df).c_str(), 0600), 0);
    EXPECT_EQ(ReadFile(PiUdPath(df)), before);
}

// ---- the named lock across processes ----

TEST(ConfigStoreLock, ProcessesWritingOneFileNeverCorruptIt)
{
    DataFolders df;
    {
        CUTXMLConfig init(UT_SCOPE_PI_UD, u"QUILLET");
        init.Load();
        init.Set(u"Marker", u"kept", true);
    }
    const int kChildren = 3;
    const int kRounds = 150;
    // Long values make every write take long enough to meet the others.
    const std::u16string padding(3000, u'p');
    std::vector<pid_t> children;
    for (int k = 0; k < kChildren; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CUTXMLConfig store(UT_SCOPE_PI_UD, u"QUILLET");
            store.Load();
            const std::u16string key = u"Child" + FormatIntText(k);
            for (int i = 0; i < kRounds; ++i) {
                // A file that was read half written would be replaced by
                // defaults, and the marker would be gone.
                std::optional<std::u16string> marker = store.Get(u"Marker", true);
                if (!marker || *marker != u"kept")
                    _exit(2);
                store.Set(key, FormatIntText(i) + padding, true);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    ParsedStore s = ParseStoreFile(PiUdPath(df));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.values["Marker"], std::optional<std::string>("kept"));
    EXPECT_EQ(s.values["LastSendTimestamp"], std::optional<std::string>("-1"));
}

TEST(ConfigStoreLock, LockOfAKilledHolderIsTakenOver)
{
    DataFolders df;
    const std::u16string name = CUTXMLConfig::LockNameForPath(UTFromUtf8(PiUdPath(df)));

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        CUTNamedLock lock(name);
        const char c = lock.IsHeld() ? '1' : '0';
        if (write(ready[1], &c, 1) != 1)
            _exit(3);
        for (;;)
            pause();
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    close(ready[0]);
    close(ready[1]);

    // While it is held, another process waits.
    EXPECT_EQ(RunInChild([&] {
                  alarm(1);
                  CUTNamedLock lock(name);
                  _exit(lock.IsHeld() ? 0 : 1);
              }),
              128 + SIGALRM);

    ASSERT_EQ(kill(holder, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);

    EXPECT_EQ(RunInChild([&] {
                  alarm(20);
                  CUTNamedLock lock(name);
                  EXPECT_TRUE(lock.IsHeld());
              }),
              0);
    // The store behind it loads as usual.
    CUTXMLConfig store(UT_SCOPE_PI_UD, u"QUILLET");
    store.Load();
    EXPECT_TRUE(store.IsWritable());
    EXPECT_EQ(StoredValue(PiUdPath(df), "LastSendTimestamp"), std::optional<std::string>("-1"));
}

TEST(ConfigStoreLock, EmptyNameIsTheGlobalLockAndThreadsTakeTurns)
{
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    auto work = [&] {
        for (int i = 0; i < 200; ++i) {
            CUTNamedLock lock(u"");
            ASSERT_TRUE(lock.IsHeld());
            CUTNamedLock again(u"UT_GLOBAL_FILE_LOCK");  // the same mutex, held already
            ASSERT_TRUE(again.IsHeld());
            const int now = ++inside;
            int seen = maxInside.load();
            while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
            }
            --inside;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(maxInside.load(), 1);
}

// Several threads of one process on the stores of one configuration.
TEST(ConfigStoreLock, ThreadsShareTheStores)
{
    DataFolders df;
    CUTStaticConfig config(u"QUILLET", u"");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                config.SetNumber(u"LastSendTimestamp", t * 1000 + i, (i % 5) == 0);
                EXPECT_GE(config.GetNumber(u"LastSendTimestamp", (i % 7) == 0), -1);
                EXPECT_EQ(config.GetInt(u"LogLevel", false), 3);
                if (t == 0 && i % 10 == 0)
                    config.LoadProductStore(u"QUILLET/P_" + FormatIntText(i));
                if (t == 1 && i % 10 == 0)
                    config.SaveAll();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    ParsedStore s = ParseStoreFile(PiUdPath(df));
    ASSERT_TRUE(s.ok) << s.error;
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kChildNonWritablePiUi) == 0)
        return ChildNonWritablePiUi();
    if (argc == 2 && std::strcmp(argv[1], kChildWriteOnlyPiUd) == 0)
        return ChildWriteOnlyPiUd();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
