/*
 * Tests for the tsplatform library: named mutexes, lock folders, environment-driven folders and
 * locale, identity, GUIDs, module paths, text conversion and file facts. The mutex tests that need
 * a second process start this same program again; main sends such a child to ChildMain before
 * GoogleTest is set up, and the parent judges it by its exit status and by the files it leaves.
 * Tests that depend on the environment change it through Env, and those that need files work below
 * a fresh Dir. Both undo their work when they go out of scope, so their lifetime must cover the
 * calls under test and the children started there.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <gnu/libc-version.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tsplatform/CodePage.h"
#include "tsplatform/FileTimes.h"
#include "tsplatform/NamedMutex.h"
#include "tsplatform/System.h"

using namespace tsplatform;

namespace {

// Changes one environment variable for the life of the object; a null value removes it. Objects
// restore in reverse order of declaration, so an Env declared after a Dir stops naming the folder
// before the folder is deleted.
class Env {
public:
    Env(const char* name, const char* value) : mName(name)
    {
        const char* old = getenv(name);
        // Being absent and being empty are kept apart, because the destructor must remove the
        // variable in the first case and set it to an empty text in the second.
        mHad = old != nullptr;
        // The text is copied before setenv runs, since the pointer from getenv may no longer be
        // valid once the variable changes.
        if (mHad) mOld = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~Env()
    {
        if (mHad) setenv(mName.c_str(), mOld.c_str(), 1);
        else unsetenv(mName.c_str());
    }

private:
    std::string mName;
    bool mHad;
    std::string mOld;
};

class Dir {
public:
    Dir()
    {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array and not a pointer to a literal. The folder is created with mode 0700.
        char pattern[] = "/tmp/tsplatform-test-XXXXXX";
        mPath = mkdtemp(pattern);
    }
    // Deletes recursively, because tests leave files, subfolders and links behind. rm removes a
    // link itself and not what it points to.
    ~Dir() { std::system(("rm -rf '" + mPath + "'").c_str()); }
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

// Names come in directory order, unsorted, without "." and "..". A folder that cannot be opened
// gives an empty list, the same as an empty folder.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat looks at the entry itself, so a link whose target is missing still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

// Starts this program again with the given arguments and returns the child's process id, or -1
// when fork fails. The child inherits the environment, so any Env it should see must be in place
// before this call.
pid_t SpawnSelf(const std::vector<std::string>& args)
{
    // The argument array is finished before fork, which leaves the child nothing to do but execv.
    // The pointers borrow from args, which outlives the call.
    std::vector<char*> argv;
    static std::string self = "/proc/self/exe";
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv("/proc/self/exe", argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the parent; WaitExit then reports 127.
        _exit(127);
    }
    return pid;
}

// Waits for the child and folds both ways of ending into one number: its exit code, or 128 plus
// the signal. A child ended by SIGKILL (9) gives 137; -1 means that waitpid failed.
int WaitExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Polls until the condition holds or the time is up. The condition runs many times on the calling
// thread, so it should be cheap and repeatable.
template <class Pred>
bool WaitFor(Pred pred, int seconds = 20)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return pred();
}

// Child modes, run through /proc/self/exe.
//   loop <name> <folder> <n>: n times: lock, claim <folder>/inside
//     exclusively (exit 3 when someone else is inside), append a line to
//     <folder>/count, release.
//   hold <name> <ready>: lock, create <ready>, sleep until killed.
int ChildMain(int argc, char** argv)
{
    std::string mode = argv[2];
    auto mutex = NamedMutex::Get(argv[3]);
    // The count includes the program and the flag: program, --mutex-child, loop, name, folder and
    // n make 6. A wrong count or an unknown mode falls through to exit code 64.
    if (mode == "loop" && argc == 6) {
        std::string inside = std::string(argv[4]) + "/inside";
        std::string count = std::string(argv[4]) + "/count";
        int n = std::atoi(argv[5]);
        for (int i = 0; i < n; ++i) {
            if (!mutex->Lock()) return 2;
            // O_EXCL makes creation fail when the file exists, in one atomic step. The file's
            // presence marks a process as inside, so an overlap shows up as a failed open.
            int fd = open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (fd < 0) return 3;
            close(fd);
            // The temporary stream is closed at the end of this statement, so the line is written
            // out while the lock is still held.
            std::ofstream(count, std::ios::app) << getpid() << "\n";
            // Stretches the time inside the lock, which makes an overlap likelier to be caught if
            // exclusion fails.
            usleep(200);
            // Must come before Unlock; otherwise the next holder could find the mark still there
            // and exit with 3 although the lock worked.
            unlink(inside.c_str());
            mutex->Unlock();
        }
        return 0;
    }
    if (mode == "hold" && argc == 5) {
        if (!mutex->Lock()) return 2;
        // Written only after Lock succeeded, so the parent can take the file's existence as proof
        // that the lock is held.
        std::ofstream(argv[4]) << "held";
        // pause returns after a handled signal, hence the loop; the lock stays held until the
        // process is killed.
        for (;;) pause();
    }
    return 64;
}

// The process id and the clock keep names apart between parallel runs and between calls, so no
// test waits on a lock of another.
std::string UniqueName(const char* what)
{
    return std::string("tsplatform-test-") + what + "-" + std::to_string(getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

// ---- named mutex ----

TEST(NamedMutex, TwoProcessesAreNeverInsideAtOnce)
{
    Dir dir;
    Env runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    std::string work = dir.path() + "/work";
    mkdir(work.c_str(), 0700);
    std::string name = UniqueName("exclusion");
    const int kChildren = 4;
    const int kRounds = 60;
    std::vector<pid_t> pids;
    // All children are started before the first wait, so that they compete for the lock.
    for (int i = 0; i < kChildren; ++i) pids.push_back(SpawnSelf({"--mutex-child", "loop", name, work, std::to_string(kRounds)}));
    for (pid_t pid : pids) EXPECT_EQ(WaitExit(pid), 0);

    std::ifstream in(work + "/count");
    int lines = 0;
    std::string line;
    std::set<std::string> writers;
    while (std::getline(in, line)) {
        ++lines;
        writers.insert(line);
    }
    // With 4 children and 60 rounds, 240 lines are expected. The lines are process ids, so the set
    // of 4 writers also shows that every child got its turns.
    EXPECT_EQ(lines, kChildren * kRounds);
    EXPECT_EQ(writers.size(), static_cast<size_t>(kChildren));
}

TEST(NamedMutex, HolderKilledIsTakenOver)
{
    Dir dir;
    Env runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    std::string name = UniqueName("killed");
    std::string ready = dir.path() + "/ready";
    pid_t holder = SpawnSelf({"--mutex-child", "hold", name, ready});
    ASSERT_TRUE(WaitFor([&] { return Exists(ready); }));

    auto mutex = NamedMutex::Get(name);
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        if (mutex->Lock()) {
            acquired = true;
            mutex->Unlock();
        }
    });
    // Gives the waiter time to get past the lock if it wrongly can; only then does the unset flag
    // mean anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(acquired.load()) << "taken while another process held it";
    // SIGKILL cannot be handled, so the holder runs no release code of its own and the lock must
    // become free through its death alone.
    kill(holder, SIGKILL);
    EXPECT_EQ(WaitExit(holder), 128 + SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return acquired.load(); }));
    waiter.join();
}

TEST(NamedMutex, RecursiveForItsOwnerThread)
{
    Dir dir;
    Env runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    auto mutex = NamedMutex::Get(UniqueName("recursive"));
    ASSERT_TRUE(mutex->Lock());
    // The second Lock on the same thread must return at once instead of blocking, and it then
    // takes two Unlock calls to free the mutex.
    ASSERT_TRUE(mutex->Lock());
    mutex->Unlock();

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        if (mutex->Lock()) {
            acquired = true;
            mutex->Unlock();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(acquired.load()) << "released after one of two unlocks";
    // A thread that does not own it cannot release it for the owner.
    mutex->Unlock();
    EXPECT_TRUE(WaitFor([&] { return acquired.load(); }));
    other.join();
}

TEST(NamedMutex, ExcludesThreadsOfOneProcess)
{
    Dir dir;
    Env runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    std::string name = UniqueName("threads");
    // Plain variables on purpose: the mutex has to provide both the exclusion and the visibility
    // of writes between threads. Lost updates would leave the counter below 1800.
    int counter = 0;  // deliberately unsynchronised apart from the mutex
    int inside = 0;
    bool overlapped = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            auto mutex = NamedMutex::Get(name);
            for (int i = 0; i < 300; ++i) {
                ASSERT_TRUE(mutex->Lock());
                if (++inside != 1) overlapped = true;
                ++counter;
                --inside;
                mutex->Unlock();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 6 * 300);
    // Both results live until the end of the statement, so equal addresses mean one shared object
    // and not memory used twice.
    EXPECT_EQ(NamedMutex::Get(name).get(), NamedMutex::Get(name).get());
}

TEST(NamedMutex, NamesNeverLeaveTheLockFolder)
{
    Dir dir;
    // The lock folder sits one level below the test folder, so a name that climbs out with ".."
    // would leave a trace in the parent.
    std::string locks = dir.path() + "/locks";
    mkdir(locks.c_str(), 0700);
    Env runtime("XDG_RUNTIME_DIR", locks.c_str());
    // The last two names differ only after 600 characters, so merely cutting long names short
    // would map both to one file.
    const std::vector<std::string> names = {"../escape", "/tmp/abs/path", "a/b\\c", "..", ".",
                                            std::string(600, 'x'), std::string(600, 'x') + "y"};
    for (const auto& name : names) {
        auto mutex = NamedMutex::Get(name);
        ASSERT_TRUE(mutex->Lock()) << name;
        mutex->Unlock();
    }
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"locks"});
    auto files = Entries(locks);
    // Relies on lock files staying in place after Unlock: seven names must leave seven files.
    EXPECT_EQ(files.size(), names.size()) << "distinct names share a lock file";
    for (const auto& f : files) {
        EXPECT_EQ(f.find('/'), std::string::npos);
        // Linux file systems commonly limit a single name to 255 bytes.
        EXPECT_LT(f.size(), 256u);
    }
}

TEST(NamedMutex, LockFileLinkIsNotFollowed)
{
    Dir dir;
    std::string locks = dir.path() + "/locks";
    mkdir(locks.c_str(), 0700);
    Env runtime("XDG_RUNTIME_DIR", locks.c_str());
    std::string name = "linked";
    auto mutex = NamedMutex::Get(name);
    ASSERT_TRUE(mutex->Lock());
    // The first lock and unlock serve to create the lock file, whose name the test then learns by
    // listing the folder.
    mutex->Unlock();
    auto files = Entries(locks);
    ASSERT_EQ(files.size(), 1u);
    std::string lockFile = locks + "/" + files[0];
    std::string victim = dir.path() + "/victim";
    unlink(lockFile.c_str());
    ASSERT_EQ(symlink(victim.c_str(), lockFile.c_str()), 0);
    // The same mutex object is used again, so this expects Lock to look at the path anew and to
    // refuse the link.
    EXPECT_FALSE(mutex->Lock());
    // The link's target did not exist, so a file there would mean that it was created through the
    // link.
    EXPECT_FALSE(Exists(victim));
}

TEST(NamedMutex, UserOnlyFolder)
{
    Dir dir;
    std::string fresh = dir.path() + "/fresh";
    ASSERT_TRUE(MakeUserOnlyFolder(fresh));
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string wide = dir.path() + "/wide";
    mkdir(wide.c_str(), 0777);
    // mkdir applies the umask, which would turn 0777 into 0755 for a umask of 022; chmod sets the
    // wide mode regardless.
    chmod(wide.c_str(), 0777);
    EXPECT_TRUE(MakeUserOnlyFolder(wide));
    ASSERT_EQ(stat(wide.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string link = dir.path() + "/link";
    ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
    // The link is refused even though its target is a folder that was just accepted.
    EXPECT_FALSE(MakeUserOnlyFolder(link));

    std::string file = dir.path() + "/file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(MakeUserOnlyFolder(file));

    std::string foreign = dir.path() + "/foreign";
    mkdir(foreign.c_str(), 0700);
    // Picks a user id that differs from the caller's own; giving a folder away with chown needs
    // root.
    uid_t other = geteuid() == 65534 ? 65533 : 65534;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(foreign.c_str(), other, other), 0);
        EXPECT_FALSE(MakeUserOnlyFolder(foreign));
    } else {
        // Without root another user's folder comes from the system.
        EXPECT_FALSE(MakeUserOnlyFolder("/"));
    }
}

TEST(NamedMutex, FallbackFolderBelowTmp)
{
    Env runtime("XDG_RUNTIME_DIR", nullptr);
    std::string folder;
    ASSERT_TRUE(LockFolder(folder));
    // For user id 1000 this is /tmp/1000-locks. It lies outside any Dir, so it remains after the
    // test.
    EXPECT_EQ(folder, "/tmp/" + std::to_string(geteuid()) + "-locks");
    struct stat st;
    // lstat, so that a link in the folder's place would fail the directory check below.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, geteuid());
}

// ---- folders and names ----

TEST(Folders, AppDataOverridesInOrder)
{
    std::string out = "unchanged";
    {
        Env a("APPDATA", "/x/appdata"), x("XDG_DATA_HOME", "/x/xdg"), h("HOME", "/x/home");
        ASSERT_TRUE(UserAppDataFolder(out));
        EXPECT_EQ(out, "/x/appdata");
    }
    {
        Env a("APPDATA", nullptr), x("XDG_DATA_HOME", "/x/xdg"), h("HOME", "/x/home");
        ASSERT_TRUE(UserAppDataFolder(out));
        EXPECT_EQ(out, "/x/xdg");
    }
    {
        // An empty value counts as not set, and with XDG_DATA_HOME missing the result is built
        // from HOME.
        Env a("APPDATA", ""), x("XDG_DATA_HOME", nullptr), h("HOME", "/x/home");
        ASSERT_TRUE(UserAppDataFolder(out));
        EXPECT_EQ(out, "/x/home/.local/share");
    }
    // Relative folders are not valid there and are passed over.
    {
        Env a("APPDATA", "relative/appdata"), x("XDG_DATA_HOME", "/x/xdg"), h("HOME", "/x/home");
        ASSERT_TRUE(UserAppDataFolder(out));
        EXPECT_EQ(out, "/x/xdg");
    }
    {
        Env a("APPDATA", nullptr), x("XDG_DATA_HOME", "./xdg"), h("HOME", "/x/home");
        ASSERT_TRUE(UserAppDataFolder(out));
        EXPECT_EQ(out, "/x/home/.local/share");
    }
    {
        Env p("PROGRAMDATA", "/x/programdata");
        ASSERT_TRUE(CommonAppDataFolder(out));
        EXPECT_EQ(out, "/x/programdata");
    }
    {
        Env p("PROGRAMDATA", nullptr);
        ASSERT_TRUE(CommonAppDataFolder(out));
        EXPECT_EQ(out, "/var/lib");
    }
    {
        Env t("TMPDIR", "/x/tmp");
        EXPECT_EQ(TempFolder(), "/x/tmp");
    }
}

TEST(Identity, NamesAgree)
{
    std::string user, computer, sam;
    ASSERT_TRUE(UserName(user));
    ASSERT_TRUE(ComputerName(computer));
    ASSERT_TRUE(SamCompatibleName(sam));
    // The computer name is a single label without its domain part.
    EXPECT_EQ(computer.find('.'), std::string::npos);
    EXPECT_EQ(sam, computer + "\\" + user);
    if (geteuid() == 0) {
        EXPECT_EQ(user, "root");
    }
    // The marker shows that the function writes its result even when there is no domain.
    std::string domain = "unchanged";
    ASSERT_TRUE(PhysicalDnsDomain(domain));
    EXPECT_NE(domain, "unchanged");
    // An empty domain is allowed; the '-' stands in for its first character so that the comparison
    // passes. A domain that is present must not begin with a dot.
    EXPECT_NE(domain.empty() ? '-' : domain[0], '.');
}

// ---- OS facts ----

TEST(OsFacts, LcidTable)
{
    // Charset and modifier do not affect the result, while the region can: de_DE gives 1031 and
    // de_AT 3079. Names without a language, and unknown ones, give 0.
    const std::pair<const char*, uint32_t> cases[] = {
        {"en_US.UTF-8", 1033}, {"de_DE@euro", 1031}, {"de_AT.ISO-8859-1", 3079},
        {"fr", 1036}, {"pt_AO", 1046}, {"ja_JP.eucJP", 1041}, {"C", 0}, {"C.UTF-8", 0},
        {"POSIX", 0}, {"", 0}, {"xx_YY", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LcidForLocaleName(c.first), c.second) << c.first;
}

TEST(OsFacts, LocaleFromEnvironmentInOrder)
{
    {
        // LC_ALL wins over LC_MESSAGES, which wins over LANG. The three values name different
        // languages, so the resulting number tells which variable was used.
        Env all("LC_ALL", "de_DE.UTF-8"), msg("LC_MESSAGES", "fr_FR"), lang("LANG", "en_US");
        OsFacts f = QueryOsFacts();
        EXPECT_TRUE(f.haveLocale);
        EXPECT_EQ(f.lcid, 1031u);
    }
    {
        Env all("LC_ALL", nullptr), msg("LC_MESSAGES", "fr_FR"), lang("LANG", "en_US");
        EXPECT_EQ(QueryOsFacts().lcid, 1036u);
    }
    {
        Env all("LC_ALL", nullptr), msg("LC_MESSAGES", nullptr), lang("LANG", "C.UTF-8");
        OsFacts f = QueryOsFacts();
        EXPECT_FALSE(f.haveLocale);
    }
}

TEST(OsFacts, NameVersionAndWidth)
{
    OsFacts f = QueryOsFacts();
    ASSERT_TRUE(f.haveName);
    EXPECT_FALSE(f.name.empty());
    EXPECT_EQ(f.name.front() == '"', false);
    ASSERT_TRUE(f.haveVersion);
    EXPECT_FALSE(f.kernelRelease.empty());
    EXPECT_EQ(BuildBitWidth(), static_cast<int>(sizeof(void*) * 8));
    EXPECT_EQ(OsBitWidth(), 64);  // x86-64 machines only
}

TEST(OsFacts, MachineIdAndVolume)
{
    std::vector<uint8_t> id;
    std::ifstream in("/etc/machine-id", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!stored.empty()) {
        ASSERT_TRUE(MachineIdBytes(id));
        // The id is compared with the file's raw bytes, so a trailing newline belongs to it. An
        // absent or empty file must give false.
        EXPECT_EQ(std::string(id.begin(), id.end()), stored);
    } else {
        EXPECT_FALSE(MachineIdBytes(id));
    }
    uint32_t serial = 0;
    EXPECT_TRUE(SystemVolumeSerial(serial));
}

TEST(OsFacts, GmtOffsetIgnoresDaylightSaving)
{
    // POSIX zone texts count hours west of Greenwich, so the sign turns round: CET-1 is +60
    // minutes, EST5 is -300 and IST-5:30 is +330. The summer rules are included so that the answer
    // must stay the standard offset in any season.
    const std::pair<const char*, int> cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 60}, {"EST5EDT,M3.2.0,M11.1.0", -300},
        {"UTC0", 0}, {"IST-5:30", 330}};
    for (const auto& c : cases) {
        Env tz("TZ", c.first);
        EXPECT_EQ(GmtOffsetMinutes(), c.second) << c.first;
    }
    // Env has put TZ back by now, but the C library keeps the zone it last read until tzset runs
    // again.
    tzset();
}

// ---- GUIDs and modules ----

TEST(Guid, BracedUpperCaseAndFresh)
{
    std::regex form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string text;
        ASSERT_TRUE(NewGuidText(text));
        // 32 hex digits, 4 hyphens and 2 braces make 38.
        EXPECT_EQ(text.size(), 38u);
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Module, PathOfProgramAndAddress)
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    ASSERT_GT(n, 0);
    // readlink adds no terminating NUL, so the length it returned is needed here.
    std::string self(buf, static_cast<size_t>(n));
    std::string path;
    ASSERT_TRUE(ModulePathOf(nullptr, path));
    EXPECT_EQ(path, self);
    // Cleared so that a result left from the previous call cannot satisfy the next check.
    path.clear();
    ASSERT_TRUE(ModulePathOf(reinterpret_cast<const void*>(&NewGuidText), path));
    EXPECT_EQ(path, self);  // linked statically into this program
    path.clear();
    ASSERT_TRUE(ModulePathOf(reinterpret_cast<const void*>(&gnu_get_libc_version), path));
    EXPECT_NE(path.find("libc"), std::string::npos) << path;
}

// ---- code pages ----

TEST(CodePage, Utf8RoundTrip)
{
    // One character for each UTF-8 length from one to four bytes, then a closing z: 6 UTF-16
    // units, as the emoji is a surrogate pair, and 11 bytes of UTF-8.
    const std::u16string text = u"A\u00e9\u4e2d\U0001F600z";
    std::string utf8;
    ASSERT_TRUE(Utf16ToUtf8(text, utf8));
    EXPECT_EQ(utf8, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
    std::u16string back;
    ASSERT_TRUE(Utf8ToUtf16(utf8, back));
    EXPECT_EQ(back, text);
}

TEST(CodePage, MalformedInputIsReplaced)
{
    std::string utf8;
    ASSERT_TRUE(Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b", utf8));
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xBD escape.
    EXPECT_EQ(utf8, "a\xEF\xBF\xBD" "b");
    // The number of replacements matters too: a cut-off sequence such as E4 B8 becomes one U+FFFD
    // and the x after it is kept, the overlong pair gives two, and the three bytes of an encoded
    // surrogate give one.
    const std::pair<std::string, std::u16string> cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xC3", u"\uFFFD"},
        {"\xE4\xB8" "x", u"\uFFFDx"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", u"\uFFFD"},            // encoded surrogate
    };
    for (const auto& c : cases) {
        std::u16string out;
        ASSERT_TRUE(Utf8ToUtf16(c.first, out));
        EXPECT_EQ(out, c.second);
    }
}

TEST(CodePage, OemFollowsTheLocaleCharset)
{
    {
        Env all("LC_ALL", "C.UTF-8");
        std::string oem;
        ASSERT_TRUE(Utf16ToOem(u"caf\u00e9", oem));
        EXPECT_EQ(oem, "caf\xC3\xA9");
        std::u16string back;
        ASSERT_TRUE(OemToUtf16(oem, back));
        EXPECT_EQ(back, u"caf\u00e9");
    }
    {
        // ASCII: what it cannot hold becomes '?'.
        Env all("LC_ALL", "C");
        std::string oem;
        ASSERT_TRUE(Utf16ToOem(u"caf\u00e9 ok", oem));
        EXPECT_EQ(oem, "caf? ok");
        std::u16string back;
        ASSERT_TRUE(OemToUtf16("plain text", back));
        EXPECT_EQ(back, u"plain text");
        // Bytes above 0x7F have no meaning in ASCII, so decoding yields U+FFFD where encoding
        // yields '?'.
        ASSERT_TRUE(OemToUtf16("a\xE9", back));
        EXPECT_EQ(back, u"a\uFFFD");
        // A long text must arrive whole, and it must replace the earlier content of oem instead of
        // being appended to it.
        ASSERT_TRUE(Utf16ToOem(std::u16string(5000, u'x'), oem));
        EXPECT_EQ(oem, std::string(5000, 'x'));
    }
}

// ---- file facts ----

TEST(FileTimes, FactsOfFilesAndFolders)
{
    Dir dir;
    std::string file = dir.path() + "/.hidden";
    std::ofstream(file) << "12345";
    // Mode 0444 has neither write nor execute bits, which is what readOnly and executable are
    // checked against; hidden follows from the leading dot.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    FileFacts f;
    ASSERT_TRUE(GetFileFacts(file, f));
    EXPECT_EQ(f.size, 5u);
    EXPECT_TRUE(f.readOnly);
    EXPECT_TRUE(f.hidden);
    EXPECT_FALSE(f.isDirectory);
    EXPECT_FALSE(f.executable);
    // A rough lower bound for a file written just now; it catches a time left at zero.
    EXPECT_GT(f.modifiedUtc, 1500000000);
    EXPECT_GT(f.createdUtc, 1500000000);

    FileFacts d;
    // The trailing slash must not keep the folder from being found or make it count as hidden.
    ASSERT_TRUE(GetFileFacts(dir.path() + "/", d));
    EXPECT_TRUE(d.isDirectory);
    EXPECT_FALSE(d.hidden);
    EXPECT_FALSE(d.readOnly);
    EXPECT_TRUE(d.executable);

    // A failed call must leave the caller's structure as it was, so the 77 has to survive.
    FileFacts untouched;
    untouched.size = 77;
    EXPECT_FALSE(GetFileFacts(dir.path() + "/missing", untouched));
    EXPECT_EQ(untouched.size, 77u);
    EXPECT_FALSE(GetFileFacts("", untouched));
}

int main(int argc, char** argv)
{
    // Has to come before GoogleTest starts: a child that fell through would run the whole suite
    // and start children of its own.
    if (argc >= 3 && std::strcmp(argv[1], "--mutex-child") == 0) return ChildMain(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
