// Store files under what a real machine does to them: processes killed at
// random moments, a full disk, another process saving at the same time,
// foreign and hostile content, other users' links and files; and the
// modes of what the library creates.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "CUTConfigCommon.h"
#include "CUTConfigManager.h"
#include "CUTFacade.h"
#include "CUTStaticConfig.h"
#include "CUTStringConverter.h"
#include "CUTXMLConfig.h"
#include "ChildSupport.h"
#include "ConfigTestHelpers.h"
#include "TessarinUserInfo.h"
#include "UTUtilities.h"

using namespace uttest;

namespace {

const char kChildFullDisk[] = "--child-full-disk";
const char kChildLockFolderTaken[] = "--child-lock-folder-taken";
const char kChildStartAsOtherUser[] = "--child-start-as-other-user";
const char kChildReadSharedStore[] = "--child-read-shared-store";

const uid_t kNobody = 65534;

std::string Xml(const std::string& root, const std::map<std::string, std::string>& values)
{
    std::string children;
    for (const auto& v : values)
        children += "<" + v.first + " value=\"" + v.second + "\"/>";
    return StoreXml(root, children);
}

unsigned Mode(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
}

ino_t Inode(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> SessionArgs(const std::string& login, const std::string& releaseType = "F")
{
    return {QUILLET_SESSION_PROGRAM, "--product-line", "PK", "--release", "R1", "--release-type", releaseType,
            "--user", login};
}

// A copy of this program that another user can run, and a folder that the
// user may write into. Returns the program's path.
std::string ProgramForOtherUser(const std::string& folder)
{
    const std::string program = folder + "/store_safety_child";
    WriteFile(program, ReadFile("/proc/self/exe"));
    chmod(program.c_str(), 0755);
    return program;
}

}  // namespace

// ---- lost or corrupted data ----

// Real sessions, each storing another login and repairing the machine-wide
// store, killed at random moments: the stores always hold their values.
TEST(StoreDurability, SessionsKilledAtRandomMomentsLeaveBothStoresWhole)
{
    DataFolders df;
    RunProcess(SessionArgs("alice"));
    const std::string host = "https://kill-loop.invalid/UT";
    ASSERT_EQ(StoredValue(PiUdPath(df), "TessarinLogin"), std::optional<std::string>("alice"));

    // The kills are spread over a whole session's time; the rounds go on
    // (within a bound) until enough sessions were killed while running.
    RandomKills kills(4711, SessionArgs("bob"));
    for (int round = 0; round < 40 || (kills.Killed() < 20 && round < 160); ++round) {
        // Keys the session reads at once are missing, so it writes the
        // machine-wide store as well.
        WriteStoreFile(PiUiPath(df), Xml("PROD_IND_USER_IND", {{"ReceivingHost", host}, {"LogLevel", "3"}}));
        const std::string login = round % 2 ? "alice" : "bob";
        kills.RunAndKill(SessionArgs(login));

        ParsedStore piUi = ParseStoreFile(PiUiPath(df));
        ASSERT_TRUE(piUi.ok) << "round " << round << ": " << piUi.error;
        EXPECT_EQ(piUi.values["ReceivingHost"], std::optional<std::string>(host)) << "round " << round;
        EXPECT_EQ(piUi.values["LogLevel"], std::optional<std::string>("3")) << "round " << round;
        ParsedStore piUd = ParseStoreFile(PiUdPath(df));
        ASSERT_TRUE(piUd.ok) << "round " << round << ": " << piUd.error;
        const std::optional<std::string> stored = piUd.values["TessarinLogin"];
        EXPECT_TRUE(stored == std::optional<std::string>("alice") || stored == std::optional<std::string>("bob"))
            << "round " << round << ": " << stored.value_or("<none>");
        EXPECT_EQ(piUd.values["LastSendTimestamp"], std::optional<std::string>("-1")) << "round " << round;
    }
    EXPECT_GE(kills.Killed(), 20) << "most sessions should have been killed while running";
}

namespace {

// In a private mount namespace: a small tmpfs holds the data folders and
// is then filled up.
int ChildFullDisk(const std::string& folder)
{
    int failures = 0;
    if (!DataFoldersOnSmallTmpfs(folder, "512k")) return 3;

    TessarinUserInfo alice;
    const std::u16string aliceText = u"alice";
    alice.SetLogin(vorqSTRING{aliceText.c_str(), 5});
    CHILD_CHECK(CUTFacade::SetUserID(&alice) == UT_LOGIN_STORED);
    const std::string piUd = folder + "/appdata/Tessarin/QUILLET/ProdInd_UserDep.cur";
    const std::string before = ReadFile(piUd);
    CHILD_CHECK(!before.empty());

    const std::string filler = folder + "/filler";
    FillTheDisk(filler);

    TessarinUserInfo bob;
    const std::u16string bobText = u"bob-with-a-longer-login-than-before";
    bob.SetLogin(vorqSTRING{bobText.c_str(), static_cast<int32_t>(bobText.size())});
    const UTStatus full = CUTFacade::SetUserID(&bob);
    CHILD_CHECK(full == UT_ERR_NO_DATA_ACCESS);
    CHILD_CHECK(ReadFile(piUd) == before);
    CHILD_CHECK(ListDir(folder + "/appdata/Tessarin/QUILLET") == std::vector<std::string>{"ProdInd_UserDep.cur"});
    {
        CUTStaticConfig config(u"QUILLET", u"");
        CHILD_CHECK(config.GetString(u"TessarinLogin", false) == u"alice");
        config.SetNumber(u"LastSendTimestamp", 1700000000, false);
        CHILD_CHECK(!config.SaveAll());
    }
    CHILD_CHECK(ReadFile(piUd) == before);

    unlink(filler.c_str());
    CHILD_CHECK(CUTFacade::SetUserID(&bob) == UT_LOGIN_STORED);
    CHILD_CHECK(StoredValue(piUd, "TessarinLogin") == std::optional<std::string>(UTToUtf8(bobText)));
    if (full != UT_ERR_NO_DATA_ACCESS)
        std::fprintf(stderr, "status on the full disk: %d\n", static_cast<int>(full));
    return failures == 0 ? 0 : 1;
}

}  // namespace

TEST(StoreDurability, FullDiskKeepsTheOldStoreAndSaysSo)
{
    ExpectChildPassesInPrivateMounts(kChildFullDisk);
}

// A process holds its stale copy of the stores while another process
// stores a new login and the administrator edits the machine-wide store;
// its save after a delivered pass keeps both.
TEST(StoreDurability, SaveWritesOnlyWhatThisProcessChanged)
{
    DataFolders df;
    RunProcess(SessionArgs("old-login"));

    int loaded[2], go[2];
    ASSERT_EQ(pipe(loaded), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t stale = fork();
    ASSERT_GE(stale, 0);
    if (stale == 0) {
        CUTConfigManager config(CUTConfigManager::Lifetime::ShortLived);
        char c = 'l';
        if (write(loaded[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
            _exit(3);
        // What a delivered pass does.
        config.SetLastSendTimestamp(1700000000, false);
        config.SetLogLevel(4);
        const bool saved = config.SaveConfig();
        _exit(saved ? 0 : 2);
    }
    char c = 0;
    ASSERT_EQ(read(loaded[0], &c, 1), 1);

    RunProcess(SessionArgs("new-login"));
    ParsedStore piUi = ParseStoreFile(PiUiPath(df));
    ASSERT_TRUE(piUi.ok);
    std::map<std::string, std::string> edited;
    for (const auto& v : piUi.values)
        edited[v.first] = v.second.value_or("");
    edited["ReceivingHost"] = "https://edited-by-the-administrator.invalid/UT";
    WriteStoreFile(PiUiPath(df), Xml("PROD_IND_USER_IND", edited));

    ASSERT_EQ(write(go[1], "g", 1), 1);
    EXPECT_EQ(WaitForExit(stale), 0);

    EXPECT_EQ(StoredValue(PiUdPath(df), "TessarinLogin"), std::optional<std::string>("new-login"));
    EXPECT_EQ(StoredValue(PiUdPath(df), "LastSendTimestamp"), std::optional<std::string>("1700000000"));
    EXPECT_EQ(StoredValue(PiUiPath(df), "ReceivingHost"),
              std::optional<std::string>("https://edited-by-the-administrator.invalid/UT"));
    EXPECT_EQ(StoredValue(PiUiPath(df), "LogLevel"), std::optional<std::string>("4"));
    for (int fd : {loaded[0], loaded[1], go[0], go[1]})
        close(fd);
}

// A login stored now is stored as given, also when it equals what this
// process read before another process stored a different one.
TEST(StoreDurability, ALoginStoredNowWinsOverAStaleCopy)
{
    DataFolders df;
    RunProcess(SessionArgs("first"));
    CUTStaticConfig stale(u"QUILLET", u"");
    ASSERT_EQ(stale.GetString(u"TessarinLogin", false), u"first");
    RunProcess(SessionArgs("second"));
    ASSERT_EQ(StoredValue(PiUdPath(df), "TessarinLogin"), std::optional<std::string>("second"));
    EXPECT_TRUE(stale.SetString(u"TessarinLogin", u"first", true));
    EXPECT_EQ(StoredValue(PiUdPath(df), "TessarinLogin"), std::optional<std::string>("first"));
}

// Foreign nested content is dropped at the first repair; the keys stay,
// and later starts neither grow the file nor rewrite it.
TEST(StoreDurability, ForeignNestedContentIsDroppedAndNothingGrows)
{
    DataFolders df;
    { CUTStaticConfig init(u"QUILLET", u""); }
    std::string junk;
    for (int i = 0; i < 1000; ++i)
        junk += "<Foreign n=\"" + std::to_string(i) + "\"><a><b>text " + std::to_string(i) +
                "</b><!-- note --></a>more text<c/></Foreign>\n";
    WriteStoreFile(PiUdPath(df), StoreXml("PROD_IND_USER_DEP", "<TessarinLogin value=\"kept\"/>" + junk +
                                                                   "<LastSendTimestamp value=\"42\"/>"));
    ASSERT_GT(ReadFile(PiUdPath(df)).size(), 60000u);

    { CUTStaticConfig config(u"QUILLET", u""); }
    const std::string repaired = ReadFile(PiUdPath(df));
    ParsedStore s = ParseXmlBytes(Unscramble(repaired));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.values["TessarinLogin"], std::optional<std::string>("kept"));
    EXPECT_EQ(s.values["LastSendTimestamp"], std::optional<std::string>("42"));
    EXPECT_EQ(s.childCount, 1002u);
    EXPECT_EQ(Unscramble(repaired).find("<a>"), std::string::npos) << "nested content kept";
    EXPECT_EQ(Unscramble(repaired).find("text"), std::string::npos) << "text kept";
    EXPECT_LT(repaired.size(), 40000u);

    const ino_t inode = Inode(PiUdPath(df));
    for (int i = 0; i < 3; ++i) {
        CUTStaticConfig again(u"QUILLET", u"");
        again.SetString(u"TessarinLogin", u"kept", true);
        EXPECT_TRUE(again.SaveAll());
    }
    EXPECT_EQ(ReadFile(PiUdPath(df)), repaired);
    EXPECT_EQ(Inode(PiUdPath(df)), inode) << "an unchanged store was written again";
}

// ---- hostile files ----

TEST(StoreHostileFiles, DeepOrHugeStoreIsReplacedWithoutCrashing)
{
    struct Case {
        const char* name;
        std::string xml;
    };
    std::string deep, huge;
    for (int i = 0; i < 40000; ++i)
        deep += "<x>";
    for (int i = 0; i < 40000; ++i)
        deep += "</x>";
    for (int i = 0; i < 60000; ++i)
        huge += "<K" + std::to_string(i) + " value=\"1\"/>";
    const std::vector<Case> cases = {
        {"forty thousand levels", StoreXml("PROD_IND_USER_DEP", "<TessarinLogin value=\"lost\"/>" + deep)},
        {"over one MiB", StoreXml("PROD_IND_USER_DEP", "<TessarinLogin value=\"lost\"/>" + huge)},
        {"deep in a child", StoreXml("PROD_IND_USER_DEP", "<TessarinLogin value=\"lost\">" + deep + "</TessarinLogin>")},
    };
    for (const Case& c : cases) {
        DataFolders df;
        ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(df.appData() + "/Tessarin/QUILLET").c_str()));
        WriteStoreFile(PiUdPath(df), c.xml);
        // In a child: a crash there fails this test instead of ending it.
        EXPECT_EQ(RunInChild([] {
                      CUTStaticConfig config(u"QUILLET", u"");
                      EXPECT_EQ(config.GetString(u"TessarinLogin", false), u"");
                  }),
                  0)
            << c.name;
        ParsedStore s = ParseStoreFile(PiUdPath(df));
        ASSERT_TRUE(s.ok) << c.name << ": " << s.error;
        EXPECT_EQ(s.childCount, 2u) << c.name;
        EXPECT_EQ(s.values["TessarinLogin"], std::optional<std::string>("")) << c.name;
    }
}

// ---- other users ----

// Another user's link in a world-writable common folder points at a file
// of root's; root's start neither writes through it nor changes its mode,
// and a store owned by another user is not used.
TEST(StoreOtherUsers, LinksAndOtherUsersFilesAreRefused)
{
    ASSERT_EQ(geteuid(), 0u) << "needs root to act as a second user (as CI runs)";
    DataFolders df;
    const std::string common = df.programData() + "/Tessarin/QUILLET";
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(common).c_str()));
    for (const std::string& p : {df.root().path(), df.programData(), df.programData() + "/Tessarin"})
        ASSERT_EQ(chmod(p.c_str(), 0755), 0);
    ASSERT_EQ(chmod(common.c_str(), 0777), 0);
    const std::string victim = df.root().sub("victim");
    WriteFile(victim, "root's own secret\n");
    ASSERT_EQ(chmod(victim.c_str(), 0400), 0);

    ProcessResult planted = RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                        "/bin/ln", "-s", victim, PiUiPath(df)});
    ASSERT_EQ(planted.exitCode, 0) << planted.err;
    // A per-user store that another user owns, with a login in it.
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(df.appData() + "/Tessarin/QUILLET").c_str()));
    WriteStoreFile(PiUdPath(df), Xml("PROD_IND_USER_DEP", {{"TessarinLogin", "planted"}}));
    ASSERT_EQ(chown(PiUdPath(df).c_str(), kNobody, kNobody), 0);
    const std::string piUdBefore = ReadFile(PiUdPath(df));

    {
        CUTStaticConfig config(u"QUILLET", u"");
        EXPECT_EQ(config.GetString(u"TessarinLogin", false), u"") << "another user's store was read";
        config.SetString(u"TessarinLogin", u"root", true);
        config.SetInt(u"LogLevel", 4, true);
        config.SaveAll();
    }
    EXPECT_EQ(ReadFile(victim), "root's own secret\n");
    EXPECT_EQ(Mode(victim), 0400u) << "a mode was changed through the link";
    struct stat st;
    ASSERT_EQ(lstat(PiUiPath(df).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    EXPECT_EQ(ReadFile(PiUdPath(df)), piUdBefore) << "another user's store was written";
    EXPECT_EQ(Mode(PiUdPath(df)) & 0777, 0644u);
}

namespace {

// Runs as the other user against root's machine-wide store.
int ChildReadSharedStore()
{
    int failures = 0;
    CUTStaticConfig config(u"QUILLET", u"");
    CHILD_CHECK(config.IsPiUiUsable());
    CHILD_CHECK(config.GetString(u"ReceivingHost", false) == u"https://shared.invalid/UT");
    CHILD_CHECK(config.SetString(u"MaxFileCount", u"77", true));
    return failures == 0 ? 0 : 1;
}

}  // namespace

// A machine-wide store of root's that all may write (the common folder
// itself is root's): another user uses it, and writing it keeps it root's.
TEST(StoreOtherUsers, RootsSharedStoreServesOtherUsersAndStaysRoots)
{
    ASSERT_EQ(geteuid(), 0u) << "needs root to act as a second user (as CI runs)";
    DataFolders df;
    const std::string common = df.programData() + "/Tessarin/QUILLET";
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(common).c_str()));
    for (const std::string& p : {df.root().path(), df.programData(), df.programData() + "/Tessarin", common})
        ASSERT_EQ(chmod(p.c_str(), 0755), 0);
    WriteStoreFile(PiUiPath(df), Xml("PROD_IND_USER_IND", {{"ReceivingHost", "https://shared.invalid/UT"}}));
    ASSERT_EQ(chmod(PiUiPath(df).c_str(), 0666), 0);
    const std::string shared = df.root().sub("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    const std::string runtime = shared + "/run";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(chown(runtime.c_str(), kNobody, kNobody), 0);
    const std::string program = ProgramForOtherUser(shared);
    ProcessResult r = RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program,
                                  kChildReadSharedStore},
                                 {{"XDG_RUNTIME_DIR", runtime}, {"APPDATA", shared + "/appdata"}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    struct stat st;
    ASSERT_EQ(lstat(PiUiPath(df).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(StoredValue(PiUiPath(df), "MaxFileCount"), std::optional<std::string>("77"));
    EXPECT_EQ(StoredValue(PiUiPath(df), "ReceivingHost"), std::optional<std::string>("https://shared.invalid/UT"));
}

namespace {

// Root, in a private mount namespace with a /tmp of its own: another user's
// lock folder name is taken before that user starts.
int ChildLockFolderTaken()
{
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "size=64m,mode=1777") != 0) {
        std::perror("mount");
        return 3;
    }
    const std::string taken = "/tmp/" + std::to_string(kNobody) + "-locks";
    if (mkdir(taken.c_str(), 0700) != 0)
        return 4;
    const std::string data = "/tmp/data";
    mkdir(data.c_str(), 0755);
    mkdir((data + "/appdata").c_str(), 0700);
    mkdir((data + "/programdata").c_str(), 0755);
    if (chown((data + "/appdata").c_str(), kNobody, kNobody) != 0)
        return 5;
    const std::string program = ProgramForOtherUser(data);
    unsetenv("XDG_RUNTIME_DIR");
    ProcessResult r = RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program,
                                  kChildStartAsOtherUser},
                                 {{"APPDATA", data + "/appdata"}, {"PROGRAMDATA", data + "/programdata"},
                                  {"HOME", data + "/appdata"}, {"TMPDIR", "/tmp"}});
    std::fputs(r.out.c_str(), stdout);
    std::fputs(r.err.c_str(), stderr);
    return r.exitCode;
}

int ChildStartAsOtherUser()
{
    int failures = 0;
    CHILD_CHECK(getenv("XDG_RUNTIME_DIR") == nullptr);
    const UTStatus status = CUTFacade::InitUTComponent();
    CHILD_CHECK(status == UT_STARTED);
    if (status != UT_STARTED)
        std::fprintf(stderr, "InitUTComponent: %d\n", static_cast<int>(status));
    const std::string locks = std::string(getenv("APPDATA")) + "/Tessarin/.locks";
    CHILD_CHECK(Mode(locks) == 0700u);
    CHILD_CHECK(!ListDir(locks).empty());
    CUTFacade::CleanUp();
    return failures == 0 ? 0 : 1;
}

}  // namespace

TEST(StoreOtherUsers, TakenLockFolderFallsBackToTheUsersOwn)
{
    ASSERT_EQ(geteuid(), 0u) << "needs root to act as a second user (as CI runs)";
    ProcessResult r = RunProcess({"/usr/bin/unshare", "--mount", SelfPath(), kChildLockFolderTaken});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// ---- modes ----

TEST(StoreModes, PerUserFoldersAndFilesAreTheUsersAlone)
{
    DataFolders df;
    const mode_t old = umask(022);
    ProcessResult r = RunProcess(SessionArgs("alice", "B"));
    umask(old);
    EXPECT_NE(r.out.find("SetUserID"), std::string::npos) << r.out << r.err;

    const std::string user = df.appData() + "/Tessarin";
    const std::string product = user + "/QUILLET/PK_R1";
    for (const std::string& folder : {user, user + "/QUILLET", product, product + "/Transcripts"})
        EXPECT_EQ(Mode(folder), 0700u) << folder;
    std::vector<std::string> files = {PiUdPath(df), product + "/ProdDep_UserDep.cur",
                                      user + "/QUILLET/QUILLETLog.log"};
    for (const std::string& name : ListDir(product + "/Transcripts"))
        files.push_back(product + "/Transcripts/" + name);
    ASSERT_EQ(files.size(), 4u) << "no transcript";
    for (const std::string& file : files)
        EXPECT_EQ(Mode(file), 0600u) << file;
    // The machine-wide folder is shared by design.
    EXPECT_EQ(Mode(df.programData() + "/Tessarin/QUILLET"), 0755u);
    EXPECT_EQ(Mode(PiUiPath(df)), 0644u);
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildFullDisk) == 0)
        return ChildFullDisk(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], kChildLockFolderTaken) == 0)
        return ChildLockFolderTaken();
    if (argc == 2 && std::strcmp(argv[1], kChildStartAsOtherUser) == 0)
        return ChildStartAsOtherUser();
    if (argc == 2 && std::strcmp(argv[1], kChildReadSharedStore) == 0)
        return ChildReadSharedStore();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
