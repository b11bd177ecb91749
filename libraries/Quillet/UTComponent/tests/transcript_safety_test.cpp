// Transcript files under what a real machine does to them: sessions killed
// at random moments, a full disk, and the temporary files that killed writes
// leave behind.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "CUTConfigManager.h"
#include "CUTFacade.h"
#include "CUTStaticConfig.h"
#include "CUTStringConverter.h"
#include "ChildSupport.h"
#include "EntryTestSupport.h"
#include "HeldSession.h"
#include "TestSupport.h"

using namespace uttest;

namespace {

const char kChildFullDisk[] = "--child-full-disk";

const std::vector<std::string> kSession = {QUILLET_SESSION_PROGRAM, "--product-line", "PK", "--release", "R1"};

// A transcript as a reader takes it: scrambled, a declaration first and the
// root element closed at the end.
bool IsWholeTranscript(const std::string& path)
{
    const std::string xml = Unscramble(ReadFile(path));
    static const std::string kEnd = "</transcript>\n";
    return xml.rfind("<?xml", 0) == 0 && xml.size() > kEnd.size() &&
           xml.compare(xml.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

std::set<std::string> TranscriptSet(const std::string& folder)
{
    const std::vector<std::string> names = TranscriptFiles(folder);
    return std::set<std::string>(names.begin(), names.end());
}

}  // namespace

// Real sessions killed at random moments: every transcript on disk is whole,
// none that was written is lost (no pass takes any: the receiving host does
// not resolve), and every session that logged its start has its transcript.
TEST(TranscriptDurability, SessionsKilledAtRandomMomentsLeaveWholeTranscripts)
{
    DataFolders df;
    TempDir work;
    const std::string folder = TranscriptFolder(df.appData(), "PK", "R1");
    ASSERT_EQ(RunProcess(kSession).exitCode, 0);
    ASSERT_EQ(TranscriptSet(folder).size(), 1u);

    // The kills are spread over a whole session's time; the rounds go on
    // (within a bound) until enough sessions were killed while running.
    RandomKills kills(1913, kSession);
    size_t logged = 2;  // the two sessions above
    std::set<std::string> seen = TranscriptSet(folder);
    for (int round = 0; round < 60 || (kills.Killed() < 30 && round < 200); ++round) {
        const std::string out = work.sub("round-" + std::to_string(round) + ".out");
        kills.RunAndKill(kSession, out);
        if (ReadFile(out).find("LogUsageData: 200\n") != std::string::npos) ++logged;

        const std::set<std::string> now = TranscriptSet(folder);
        for (const std::string& name : seen) EXPECT_TRUE(now.count(name)) << "round " << round << ": lost " << name;
        for (const std::string& name : now)
            EXPECT_TRUE(IsWholeTranscript(folder + "/" + name)) << "round " << round << ": " << name;
        EXPECT_GE(now.size(), logged) << "round " << round << ": a session that logged its start has no transcript";
        seen = now;
    }
    EXPECT_GE(kills.Killed(), 30) << "most sessions should have been killed while running";
}

namespace {

// In a private mount namespace: a small tmpfs holds the data folders and is
// filled up while a session runs.
int ChildFullDisk(const std::string& folder)
{
    int failures = 0;
    if (!DataFoldersOnSmallTmpfs(folder, "512k")) return 3;
    const std::string transcripts = TranscriptFolder(folder + "/appdata", "PK", "R1");
    const std::string filler = folder + "/filler";

    // Sent a moment ago: the sessions' passes find that it is not time to
    // send, so that no archive made and removed frees room on the full disk.
    {
        CUTStaticConfig config(u"QUILLET", u"");
        config.SetNumber(u"LastSendTimestamp", static_cast<int64_t>(std::time(nullptr)), false);
        CHILD_CHECK(config.SaveAll());
    }

    // The library in this process: a write on the full disk fails, says so,
    // and leaves the previous transcript as it was, with no temporary file.
    {
        CHILD_CHECK(CUTFacade::InitUTComponent() == UT_STARTED);
        ProductFields fields;
        fields.productLine = std::string("PK");
        fields.release = std::string("R1");
        ProductPtr product = MakeProduct(fields);
        CHILD_CHECK(CUTFacade::SetProductInfo(product.get(), nullptr) == UT_PRODUCT_ACCEPTED);
        CHILD_CHECK(CUTFacade::LogUsageData() == UT_USAGE_LOGGED);
        const std::string path =
            transcripts + "/" + UTToUtf8(CUTConfigManager::Instance()->GetSessionId()) + ".utt";
        const std::string before = ReadFile(path);
        CHILD_CHECK(IsWholeTranscript(path));

        FillTheDisk(filler);
        CHILD_CHECK(CUTFacade::OnCrash() == UT_ERR_CRASH_NOT_WRITTEN);
        CHILD_CHECK(ReadFile(path) == before);
        CHILD_CHECK(ListDir(transcripts).size() == 1u);

        unlink(filler.c_str());
        CHILD_CHECK(CUTFacade::OnCrash() == UT_CRASH_RECORDED);
        CHILD_CHECK(ReadTranscript(path).find("isCrash=\"1\"") != std::string::npos);
        CHILD_CHECK(CUTFacade::CleanUp() == UT_CLEANED_UP);
        unlink(path.c_str());
    }

    // The session program, held after its first write while the disk fills:
    // its last write fails, the transcript of its start stays, and it says
    // where rather than that a pass took it.
    {
        const int watch = WatchFolder(transcripts);
        CHILD_CHECK(watch >= 0);
        HeldSession session(kSession, "InitUTComponent: 100\nSetProductInfo: 300\n");
        CHILD_CHECK(session.Started());
        std::string written;
        CHILD_CHECK(session.WaitForFile(watch, transcripts, [&](const std::string& path) {
            written = path;
            return path.size() > 4 && path.compare(path.size() - 4, 4, ".utt") == 0;
        }));
        close(watch);
        const std::string before = ReadFile(written);
        FillTheDisk(filler);
        int exitCode = -1;
        const std::string printed = session.Finish(&exitCode);
        CHILD_CHECK(printed.find("LogUsageData: 200\n") != std::string::npos);
        CHILD_CHECK(printed.find("delivered") == std::string::npos);
        CHILD_CHECK(printed.find("transcript: " + written + "\n") != std::string::npos);
        CHILD_CHECK(ReadFile(written) == before);
        CHILD_CHECK(TranscriptFiles(transcripts).size() == 1u);
        if (failures != 0) std::fprintf(stderr, "session printed:\n%s(exit %d)\n", printed.c_str(), exitCode);
        unlink(filler.c_str());
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

TEST(TranscriptDurability, FullDiskKeepsThePreviousTranscriptAndSaysSo)
{
    ExpectChildPassesInPrivateMounts(kChildFullDisk);
}

// What a killed write left beside the transcripts goes once no write can own
// it any more; a fresh one stays; neither ever counts as a transcript.
TEST(TranscriptDurability, StaleTemporaryFilesAreRemovedAndNeverCount)
{
    DataFolders df;
    ResetLibrary();
    ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    ProductFields fields;
    fields.productLine = std::string("PK");
    fields.release = std::string("R1");
    ProductPtr product = MakeProduct(fields);
    ASSERT_EQ(CUTFacade::SetProductInfo(product.get(), nullptr), UT_PRODUCT_ACCEPTED);
    const std::string folder = TranscriptFolder(df.appData(), "PK", "R1");
    ASSERT_EQ(RunProcess({"/bin/mkdir", "-p", folder}).exitCode, 0);
    const std::string stale = folder + "/.{0AF1E2D3-0000-4000-8000-000000000001}.utt.{0AF1E2D3-1111-4000-8000-000000000002}";
    const std::string fresh = folder + "/.{0AF1E2D3-0000-4000-8000-000000000003}.utt.{0AF1E2D3-1111-4000-8000-000000000004}";
    const std::string other = folder + "/.notes}";
    for (const std::string& path : {stale, fresh, other}) WriteFile(path, "partly written");
    const struct utimbuf old = {std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    utime(stale.c_str(), &old);
    utime(other.c_str(), &old);

    ASSERT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
    EXPECT_FALSE(PathExists(stale));
    EXPECT_TRUE(PathExists(fresh));
    EXPECT_TRUE(PathExists(other)) << "only the writes' own temporary files are removed";
    const std::string session = UTToUtf8(CUTConfigManager::Instance()->GetSessionId());
    EXPECT_EQ(TranscriptFiles(folder), std::vector<std::string>{session + ".utt"});
    ResetLibrary();
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildFullDisk) == 0) return ChildFullDisk(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
