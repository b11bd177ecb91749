#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "CUTLoggerManager.h"
#include "CUTStringConverter.h"
#include "TestSupport.h"
#include "UTUtilities.h"

using uttest::ListDir;
using uttest::PathExists;
using uttest::ReadFile;
using uttest::TempDir;
using uttest::WriteFile;

namespace {

std::u16string W(const std::string& s) { return UTFromUtf8(s); }

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The message part of a log line: everything after the fourth " | ".
std::string MessageOf(const std::string& line)
{
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        pos = line.find(" | ", pos);
        if (pos == std::string::npos) return std::string();
        pos += 3;
    }
    return line.substr(pos);
}

const std::regex kLine(
    "^(None  |Error |Warning|Info  |Dbg   |Devdbg) \\| [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}"
    " \\| pid:[0-9]+ \\| tid:[0-9]+ \\| .*$");

std::vector<std::string> Archives(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& n : ListDir(folder))
        if (n.rfind("QUILLET_", 0) == 0) names.push_back(n);
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh logger for each test, even when all tests share one process.
class Logger : public ::testing::Test {
protected:
    void SetUp() override
    {
        CUTSingleton<CUTLoggerManager>::Destroy();
        folder = dir.sub("QUILLET");
        live = folder + "/QUILLETLog.log";
    }
    void TearDown() override { CUTSingleton<CUTLoggerManager>::Destroy(); }

    CUTLoggerManager* log() { return CUTSingleton<CUTLoggerManager>::Instance(); }
    void Configure(int32_t level, int64_t maxSize = 1 << 20, int32_t maxCount = 3)
    {
        log()->Configure(W(folder).c_str(), W(live).c_str(), maxSize, maxCount, level);
    }

    TempDir dir;
    std::string folder;
    std::string live;
};

}  // namespace

TEST_F(Logger, SilentBeforeConfiguration)
{
    for (int level = -1; level <= 6; ++level) {
        UTLOG(level, "message %d", level);
        log()->LogText(level, "text");
        log()->LogWide(level, u"wide");
    }
    EXPECT_FALSE(log()->IsConfigured());
    EXPECT_EQ(log()->GetLevel(), 0);
    EXPECT_TRUE(ListDir(dir.path()).empty());
}

TEST_F(Logger, WritesLevelsUpToTheConfiguredOne)
{
    Configure(3);
    ASSERT_TRUE(log()->IsConfigured());
    for (int level = -1; level <= 6; ++level) UTLOG(level, "line of level %d", level);
    auto lines = Lines(live);
    ASSERT_EQ(lines.size(), 3u) << ReadFile(live);
    const char* names[] = {"Error  | ", "Warning | ", "Info   | "};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].rfind(names[i], 0), 0u) << lines[i];
        EXPECT_EQ(MessageOf(lines[i]), "line of level " + std::to_string(i + 1));
        EXPECT_TRUE(std::regex_match(lines[i], kLine)) << lines[i];
    }
}

TEST_F(Logger, LineFormat)
{
    uttest::ScopedEnv tz("TZ", "XYZ-5:30");  // local time differs from UTC
    tzset();
    Configure(5);
    // The logger stamps with the precise clock; time() may lag it by a tick
    // across a second's boundary, so the bounds come from the same clock.
    std::time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    UTLOG(5, "devdbg %s", "text");
    std::time_t after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    auto lines = Lines(live);
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    std::regex parts("^Devdbg \\| ([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})\\.[0-9]{6} \\| "
                     "pid:([0-9]+) \\| tid:([0-9]+) \\| devdbg text$");
    ASSERT_TRUE(std::regex_match(lines[0], m, parts)) << lines[0];
    auto localText = [](std::time_t t) {
        std::tm tm = {};
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        return std::string(buf);
    };
    std::string stamp = m[1];
    EXPECT_TRUE(stamp >= localText(before) && stamp <= localText(after)) << stamp;
    EXPECT_EQ(m[2], std::to_string(getpid()));
    tzset();
}

TEST_F(Logger, MessageConversions)
{
    Configure(1);
    int marker = 0;
    UTLOG(1, "%W|%s|%d|%5d|%-3d|%i|%u|%x|%X|%08x|%ld|%lld|%llu|%c|%%|%.2s|%-4s|%5W", u"gr\u00fc\u00df\U0001F600",
          "narrow", -42, 7, 7, 9, 4000000000u, 255u, 255u, 0xBEEFu, LONG_MIN, LLONG_MIN, ULLONG_MAX, 'Z',
          "abcdef", "ab", u"w");
    UTLOG(1, "%@", static_cast<void*>(&marker));
    UTLOG(1, "%s %W", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr));
    log()->LogText(1, "100% literal %d %s");
    log()->LogWide(1, u"wide 50% \u00e9");
    UTLOG(1, "unknown %y kept, trailing %");
    auto lines = Lines(live);
    ASSERT_EQ(lines.size(), 6u) << ReadFile(live);
    EXPECT_EQ(MessageOf(lines[0]),
              "gr\xC3\xBC\xC3\x9F\xF0\x9F\x98\x80|narrow|-42|    7|7  |9|4000000000|ff|FF|0000beef|" +
                  std::to_string(LONG_MIN) + "|-9223372036854775808|18446744073709551615|Z|%|ab|ab  |    w");
    std::ostringstream ptr;
    ptr << static_cast<void*>(&marker);
    EXPECT_EQ(MessageOf(lines[1]), ptr.str());
    EXPECT_EQ(MessageOf(lines[2]), "(null) (null)");
    EXPECT_EQ(MessageOf(lines[3]), "100% literal %d %s");
    EXPECT_EQ(MessageOf(lines[4]), "wide 50% \xC3\xA9");
    EXPECT_EQ(MessageOf(lines[5]), "unknown %y kept, trailing %");
}

TEST_F(Logger, LongMessageIsCutButKeepsItsLine)
{
    Configure(1);
    std::string big(10000, 'x');
    big.replace(3000, 3, "\xE2\x82\xAC");
    for (int i = 3003; i < 10000; i += 3) big.replace(i, 3, "\xE2\x82\xAC");
    log()->LogText(1, big.c_str());
    UTLOG(1, "after");
    auto lines = Lines(live);
    ASSERT_EQ(lines.size(), 2u);
    std::string cut = MessageOf(lines[0]);
    EXPECT_GT(cut.size(), 3000u);
    EXPECT_EQ(big.compare(0, cut.size(), cut), 0);
    std::u16string roundTrip = UTFromUtf8(cut);
    EXPECT_EQ(roundTrip.find(u'\uFFFD'), std::u16string::npos) << "cut inside a character";
    EXPECT_EQ(MessageOf(lines[1]), "after");
}

TEST_F(Logger, ConfiguredOnlyOnce)
{
    Configure(1);
    std::string other = dir.sub("other");
    log()->Configure(W(other).c_str(), W(other + "/QUILLETLog.log").c_str(), 1 << 20, 3, 5);
    EXPECT_EQ(log()->GetLevel(), 1);
    UTLOG(5, "not written");
    UTLOG(1, "written");
    EXPECT_FALSE(PathExists(other));
    auto lines = Lines(live);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(MessageOf(lines[0]), "written");
}

TEST_F(Logger, InvalidConfigurationLeavesItUnconfigured)
{
    struct Case {
        bool folder, path;
        int64_t size;
        int32_t count, level;
    };
    const Case cases[] = {{true, true, 100, 3, -1}, {true, true, 100, 3, 6}, {true, true, 100, 0, 3},
                          {true, true, 100, -4, 3}, {false, true, 100, 3, 3}, {true, false, 100, 3, 3}};
    std::u16string wfolder = W(folder), wlive = W(live);
    for (const auto& c : cases) {
        log()->Configure(c.folder ? wfolder.c_str() : nullptr, c.path ? wlive.c_str() : nullptr, c.size,
                         c.count, c.level);
        EXPECT_FALSE(log()->IsConfigured()) << c.level << " " << c.count;
    }
    UTLOG(1, "dropped");
    EXPECT_TRUE(ListDir(dir.path()).empty());
    Configure(2);  // a later valid configuration still takes
    EXPECT_TRUE(log()->IsConfigured());
    UTLOG(1, "kept");
    EXPECT_EQ(Lines(live).size(), 1u);
}

TEST_F(Logger, LevelZeroOpensNoFile)
{
    Configure(0);
    EXPECT_TRUE(log()->IsConfigured());
    EXPECT_TRUE(PathExists(folder));  // the folder is made all the same
    for (int level = 0; level <= 5; ++level) UTLOG(level, "nothing");
    EXPECT_FALSE(PathExists(live));
}

TEST_F(Logger, RotationKeepsAtMostCountMinusOneArchives)
{
    mkdir(folder.c_str(), 0700);
    // Older archives of earlier runs, oldest first, and files that merely
    // look alike.
    const char* seeded[] = {"QUILLET_2019_1_1_0_0_1.log", "QUILLET_2019_1_1_0_0_2.log",
                            "QUILLET_2019_1_1_0_0_3.log", "QUILLET_2019_1_1_0_0_4.log"};
    for (int i = 0; i < 4; ++i) {
        WriteFile(folder + "/" + seeded[i], "old");
        boost::filesystem::last_write_time(folder + "/" + seeded[i], 1546300800 + i * 60);
    }
    WriteFile(folder + "/QUILLET_settings.xml", "<store/>");
    Configure(1, 51200, 3);
    std::string payload(200, 'p');
    auto logArchives = [&] {
        std::vector<std::string> logs;
        for (const auto& n : Archives(folder))
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".log") == 0) logs.push_back(n);
        return logs;
    };
    int i = 0;
    while (PathExists(folder + "/" + seeded[0]) && i < 1000) UTLOG(1, "%d %s", i++, payload.c_str());
    // The first rotation archived the live log and pruned the three oldest.
    auto first = logArchives();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], seeded[3]);
    std::regex stamped("^QUILLET_[0-9]{4}(_[0-9]{1,2}){5}\\.log$");
    EXPECT_TRUE(std::regex_match(first[1], stamped)) << first[1];
    EXPECT_GT(ReadFile(folder + "/" + first[1]).size(), 51200u);
    for (const auto& line : Lines(folder + "/" + first[1])) EXPECT_TRUE(std::regex_match(line, kLine));

    for (int more = 0; more < 1500; ++more) {
        UTLOG(1, "%d %s", i++, payload.c_str());
        ASSERT_LE(logArchives().size(), 2u);
    }
    EXPECT_EQ(ReadFile(folder + "/QUILLET_settings.xml"), "<store/>");
    EXPECT_LE(ReadFile(live).size(), 51200u + 400u);
}

// Rotations within one second share a time stamp: every archive keeps its
// lines all the same, and the log is the user's alone.
TEST_F(Logger, RotationsWithinOneSecondLoseNoLines)
{
    Configure(1, 10, 20);
    for (int i = 0; i < 6; ++i)
        UTLOG(1, "line number %d", i);
    std::vector<std::string> messages;
    for (const auto& name : Archives(folder))
        for (const auto& line : Lines(folder + "/" + name)) messages.push_back(MessageOf(line));
    for (const auto& line : Lines(live)) messages.push_back(MessageOf(line));
    std::sort(messages.begin(), messages.end());
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) expected.push_back("line number " + std::to_string(i));
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(Archives(folder).size(), 5u);
    struct stat st;
    ASSERT_EQ(stat(live.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Logger, PruningInAMarkedFolderKeepsOtherFiles)
{
    folder = dir.sub("QUILLET_root");
    live = folder + "/QUILLETLog.log";
    mkdir(folder.c_str(), 0700);
    WriteFile(folder + "/Stores.xml", "keep");
    boost::filesystem::last_write_time(folder + "/Stores.xml", 1000000000);
    Configure(1, 10, 1);
    UTLOG(1, "first line is longer than ten bytes");
    UTLOG(1, "second");  // rotates: the single allowed file is the live log
    EXPECT_EQ(ReadFile(folder + "/Stores.xml"), "keep");
    EXPECT_TRUE(Archives(folder).empty());
    auto lines = Lines(live);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(MessageOf(lines[0]), "second");
}

TEST_F(Logger, DeletedLiveLogIsRecreated)
{
    Configure(1);
    UTLOG(1, "before");
    ASSERT_EQ(Lines(live).size(), 1u);
    ASSERT_EQ(unlink(live.c_str()), 0);
    UTLOG(1, "after");
    auto lines = Lines(live);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(MessageOf(lines[0]), "after");
    EXPECT_TRUE(Archives(folder).empty()) << "nothing to archive";
}

TEST_F(Logger, UnopenableFileLosesLinesQuietly)
{
    std::string file = dir.sub("plain");
    WriteFile(file, "x");
    folder = file + "/QUILLET";
    live = folder + "/QUILLETLog.log";
    Configure(3);
    EXPECT_TRUE(log()->IsConfigured());
    UTLOG(1, "lost");
    log()->Rotate();
    UTLOG(1, "lost again");
    EXPECT_EQ(ReadFile(file), "x");
}

TEST_F(Logger, DestroyedLoggerIsSilentAgain)
{
    Configure(1);
    UTLOG(1, "one");
    CUTSingleton<CUTLoggerManager>::Destroy();
    UTLOG(1, "two");
    EXPECT_FALSE(log()->IsConfigured());
    EXPECT_EQ(Lines(live).size(), 1u);
}

TEST_F(Logger, ThreadsNeverInterleaveLines)
{
    Configure(4);
    const int kThreads = 8, kLines = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) UTLOG(1 + i % 4, "thread %d line %d %W", t, i, u"\u00e9\u00e9\u00e9");
        });
    for (auto& th : threads) th.join();
    auto lines = Lines(live);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::regex message("^thread [0-9] line [0-9]+ \xC3\xA9\xC3\xA9\xC3\xA9$");
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, kLine)) << line;
        EXPECT_TRUE(std::regex_match(MessageOf(line), message)) << line;
    }
}

TEST_F(Logger, ThreadsLogWhileRotating)
{
    Configure(1, 4096, 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i) UTLOG(1, "rotating thread %d line %d", t, i);
        });
    for (auto& th : threads) th.join();
    EXPECT_LE(Archives(folder).size(), 2u);
    for (const auto& name : ListDir(folder))
        for (const auto& line : Lines(folder + "/" + name)) EXPECT_TRUE(std::regex_match(line, kLine)) << line;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
