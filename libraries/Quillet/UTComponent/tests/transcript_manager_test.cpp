#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <ace/Init_ACE.h>

#include "CUTConfigManager.h"
#include "CUTFacade.h"
#include "CUTNamedLock.h"
#include "CUTTranscriptManager.h"
#include "CollectionService.h"
#include "SendTestSupport.h"
#include "UTLifecycle.h"
#include "UTUtilities.h"

namespace {

using namespace uttest;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> EntryNames(const ReceivedRequest& r)
{
    std::vector<std::string> names;
    for (const auto& e : r.entries) names.push_back(e.name);
    return Sorted(names);
}

std::vector<std::string> ZipFilesIn(const std::string& folder)
{
    std::vector<std::string> zips;
    for (const std::string& name : ListDir(folder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) zips.push_back(name);
    return zips;
}

// Runs this test program again as a child with the given arguments.
pid_t SpawnSelf(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"/proc/self/exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    return pid;
}

int WaitChild(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sCerts = new TempDir();
        MakeCertificates(sCerts->sub("good"));
    }
    static void TearDownTestSuite()
    {
        delete sCerts;
        sCerts = nullptr;
    }

    void SetUp() override
    {
        mCa = std::make_unique<ScopedEnv>("QUILLET_CA_BUNDLE", sCerts->sub("good/ca.pem").c_str());
        mService = std::make_unique<CollectionService>(mWork.path(), sCerts->sub("good"));
        // Periods long enough to stay out of the way unless a test shortens them.
        mSettings = {{u"ReceivingHost", UTFromUtf8(mService->Host())},
                     {u"ReceivingHostBeta", UTFromUtf8(mService->Host())},
                     {u"CommunicationCheckTime", u"3600000"},
                     {u"CommunicationRetryWaitTime", u"3600000"},
                     {u"CommunicationServerRestartWaitTime", u"3600000"}};
    }

    void TearDown() override
    {
        if (UTIsStarted()) CUTFacade::CleanUp();
        CUTConfigManager::Destroy();
        mService.reset();
    }

    // Writes the settings into the stores, then starts the library.
    void Start()
    {
        for (const auto& s : mSettings) SetSetting(s.first, s.second);
        ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    }

    // Hands in the product description, which asks for the first pass.
    void Describe()
    {
        ProductHandle product = MakeSendProduct(mProduct);
        UserHandle user = MakeSendUser(u"alice@example.com");
        ASSERT_EQ(CUTFacade::SetProductInfo(product.get(), user.get()), UT_PRODUCT_ACCEPTED);
    }

    // Every send pass ends with this line.
    bool WaitForPasses(const LogWatch& log, int n, int milliseconds = 10000)
    {
        return WaitUntil([&] { return log.Count("Remove zip file ") >= n; }, milliseconds);
    }

    std::string Transcripts(const std::string& product) { return ProductTranscripts(mFolders, product); }

    // Runs one pass in a child as another user (nobody), without the facade,
    // which would refuse a root folder that this user cannot write. The
    // folders on the way and the product folders can be entered, 'writable'
    // and 'writableFiles' written. Returns the folder where the child left the
    // pass's result and the transcripts it could list.
    std::string PassAsOtherUser(const std::vector<std::string>& writable,
                                const std::vector<std::string>& writableFiles)
    {
        for (const auto& s : mSettings) SetSetting(s.first, s.second);
        CUTConfigManager::Destroy();
        std::string root = RootFolder(mFolders);
        std::string shared = mWork.sub("shared");
        MakeFolders(shared + "/run");
        std::vector<std::string> open = {mFolders.root().path(), mFolders.appData(), mFolders.programData(),
                                         mFolders.appData() + "/Tessarin", root, sCerts->path(), mWork.path()};
        for (const std::string& name : ListDir(root))
            if (PathExists(root + "/" + name + "/Transcripts")) open.push_back(root + "/" + name);
        for (const std::string& folder : open) chmod(folder.c_str(), 0755);
        for (const std::string& folder : writable) chmod(folder.c_str(), 0777);
        chmod(shared.c_str(), 0777);
        for (const std::string& file : writableFiles) chmod(file.c_str(), 0666);
        // The machine-wide store with the service's address must stay usable.
        chmod((mFolders.programData() + "/Tessarin/QUILLET/ProdInd_UserInd.cur").c_str(), 0666);
        EXPECT_EQ(chown((shared + "/run").c_str(), 65534, 65534), 0);
        // The child runs a copy of this program that the other user can reach.
        std::string program = shared + "/child";
        WriteFile(program, ReadFile("/proc/self/exe"));
        chmod(program.c_str(), 0755);
        ProcessResult r = RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                      program, "--other-user-pass-child", shared},
                                     {{"XDG_RUNTIME_DIR", shared + "/run"}});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return shared;
    }

    static TempDir* sCerts;
    DataFolders mFolders;
    TempDir mWork;
    SendProduct mProduct;
    std::unique_ptr<ScopedEnv> mCa;
    std::unique_ptr<CollectionService> mService;
    std::map<std::u16string, std::u16string> mSettings;
};

TempDir* ManagerTest::sCerts = nullptr;

TEST_F(ManagerTest, WithoutAProductDescriptionNothingIsEverSent)
{
    mSettings[u"CommunicationCheckTime"] = u"1000";
    LogWatch log;
    Start();
    ASSERT_TRUE(WaitUntil([&] { return log.Count("Product information is not set, timer ID 1 does nothing") >= 2; }));
    EXPECT_FALSE(log.Has("CUTTranscriptManager::handle_timeout(TimerID="));
    EXPECT_FALSE(log.Has("CUTTranscriptManager::process()"));
    EXPECT_EQ(mService->RequestCount(), 0);
}

TEST_F(ManagerTest, DeliveredPassSendsEveryProductsTranscriptsAndDeletesThem)
{
    MakeFolders(Transcripts("PA_1"));
    MakeFolders(Transcripts("PB_2"));
    MakeFolders(RootFolder(mFolders) + "/NoTranscripts");
    MakeFile(Transcripts("PA_1") + "/{A1}.utt", 700, 0, 'a');
    MakeFile(Transcripts("PA_1") + "/{A2}.utt", 900, 0, 'b');
    MakeFile(Transcripts("PB_2") + "/{B1}.utt", 300, 0, 'c');
    MakeFile(Transcripts("PB_2") + "/notes.txt", 10);
    LogWatch log;
    Start();
    int64_t before = static_cast<int64_t>(std::time(nullptr));
    Describe();
    ASSERT_TRUE(WaitForPasses(log, 1));

    ASSERT_EQ(mService->RequestCount(), 1);
    ReceivedRequest r = mService->Request(1);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];
    EXPECT_EQ(r.Field("PAYLOAD_PRESENT"), "1");
    EXPECT_EQ(r.Field("PROD_LINE_ID"), "PL9");
    EXPECT_TRUE(r.zipOk);
    EXPECT_EQ(EntryNames(r), Sorted({"{A1}.utt", "{A2}.utt", "{B1}.utt"}));
    EXPECT_EQ(ReadFile(r.folder + "/entries/{A2}.utt"), std::string(900, 'b'));

    EXPECT_TRUE(log.Has("Time to send."));
    EXPECT_TRUE(log.Has("Send Payload Success!"));
    EXPECT_TRUE(log.Has("Remove transcript file "));
    EXPECT_TRUE(ListDir(Transcripts("PA_1")).empty());
    EXPECT_EQ(ListDir(Transcripts("PB_2")), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(ZipFilesIn(RootFolder(mFolders)).empty()) << "the archive stays after the pass";
    int64_t stamp = CUTConfigManager::Instance()->GetLastSendTimestamp(true);
    EXPECT_GE(stamp, before);
}

TEST_F(ManagerTest, DuePassWithoutTranscriptsPostsWithoutPayload)
{
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(WaitForPasses(log, 1));
    ReceivedRequest r = mService->Request(1);
    EXPECT_EQ(r.Field("PAYLOAD_PRESENT"), "0");
    EXPECT_FALSE(r.hasPayload);
    EXPECT_GT(CUTConfigManager::Instance()->GetLastSendTimestamp(true), 0);
}

TEST_F(ManagerTest, RegularCheckPrunesOldestTranscriptsBeforeTheTimeTest)
{
    mSettings[u"MaxFileCount"] = u"2";
    MakeFolders(Transcripts("PA_1"));
    MakeFolders(Transcripts("PB_2"));
    MakeFile(Transcripts("PA_1") + "/{old1}.utt", 10, 1500000000);
    MakeFile(Transcripts("PB_2") + "/{old2}.utt", 10, 1500000100);
    MakeFile(Transcripts("PA_1") + "/{new1}.utt", 10, 1600000000);
    MakeFile(Transcripts("PB_2") + "/{new2}.utt", 10, 1600000100);
    // Sent a moment ago: the default wait period has not passed.
    SetSetting(u"LastSendTimestamp", UTFromUtf8(std::to_string(std::time(nullptr))));
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(WaitUntil([&] { return log.Has("Not the Time to send."); }));
    EXPECT_EQ(log.Count("Remove old transcript file "), 2);
    EXPECT_EQ(ListDir(Transcripts("PA_1")), std::vector<std::string>{"{new1}.utt"});
    EXPECT_EQ(ListDir(Transcripts("PB_2")), std::vector<std::string>{"{new2}.utt"});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(mService->RequestCount(), 0);
}

TEST_F(ManagerTest, SizeLimitStopsAtTheFirstFileThatCrossesIt)
{
    mSettings[u"MaxPayloadSize"] = u"10240";
    MakeFolders(Transcripts("PA_1"));
    for (int i = 0; i < 5; ++i) MakeFile(Transcripts("PA_1") + "/{F" + std::to_string(i) + "}.utt", 3000);
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(WaitForPasses(log, 1));
    ReceivedRequest r = mService->Request(1);
    // 3 x 3000 fit; the fourth crosses 10240 and it and the fifth stay.
    EXPECT_EQ(r.entries.size(), 3u);
    EXPECT_EQ(ListDir(Transcripts("PA_1")).size(), 2u);
    EXPECT_TRUE(log.Has("Transcript file size is 12000, over max size, do not send more transcript!"));
    for (const auto& e : r.entries) EXPECT_TRUE(!PathExists(Transcripts("PA_1") + "/" + e.name)) << e.name;
}

// One transcript that could never go out on its own, listed first: it stays
// for pruning, and the others are sent.
TEST_F(ManagerTest, TranscriptLargerThanTheLimitIsSkippedAndTheOthersGo)
{
    mSettings[u"MaxPayloadSize"] = u"10240";
    MakeFolders(Transcripts("PA_1"));
    MakeFolders(Transcripts("PB_2"));
    MakeFile(Transcripts("PA_1") + "/{big}.utt", 20000);
    MakeFile(Transcripts("PA_1") + "/{small1}.utt", 3000);
    MakeFile(Transcripts("PB_2") + "/{small2}.utt", 3000);
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(WaitForPasses(log, 1));
    ReceivedRequest r = mService->Request(1);
    EXPECT_EQ(r.Field("PAYLOAD_PRESENT"), "1");
    EXPECT_EQ(EntryNames(r), Sorted({"{small1}.utt", "{small2}.utt"}));
    EXPECT_EQ(ListDir(Transcripts("PA_1")), std::vector<std::string>{"{big}.utt"});
    EXPECT_TRUE(ListDir(Transcripts("PB_2")).empty());
    EXPECT_TRUE(log.Has("{big}.utt is larger than the payload limit, not sent"));
}

// A FIFO, a link to a device or to another file, a second name of another
// file (a hard link, which a write never makes), a folder and names that
// only contain ".utt": the pass finishes, sends the one real transcript and
// leaves everything else as it was, with a log line for each.
TEST_F(ManagerTest, OnlyRegularTranscriptsAreGathered)
{
    const std::string folder = Transcripts("PA_1");
    MakeFolders(folder);
    MakeFile(folder + "/{real}.utt", 500, 0, 'r');
    const std::string secret = mWork.sub("secret.txt");
    WriteFile(secret, "not a transcript");
    ASSERT_EQ(mkfifo((folder + "/{fifo}.utt").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder + "/{zero}.utt").c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), (folder + "/{link}.utt").c_str()), 0);
    ASSERT_EQ(link(secret.c_str(), (folder + "/{hard}.utt").c_str()), 0);
    MakeFolders(folder + "/{folder}.utt");
    MakeFile(folder + "/{kept}.utt.bak", 10);
    // A transcript write under way.
    MakeFile(folder + "/.{real}.utt.{0AF1E2D3-1111-4000-8000-000000000002}", 10);
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(WaitForPasses(log, 1, 60000)) << "the pass never finished";
    ReceivedRequest r = mService->Request(1);
    EXPECT_EQ(EntryNames(r), std::vector<std::string>{"{real}.utt"});
    EXPECT_EQ(Sorted(ListDir(folder)),
              Sorted({"{fifo}.utt", "{zero}.utt", "{link}.utt", "{hard}.utt", "{folder}.utt", "{kept}.utt.bak",
                      ".{real}.utt.{0AF1E2D3-1111-4000-8000-000000000002}"}));
    EXPECT_EQ(ReadFile(secret), "not a transcript");
    for (const char* odd : {"{fifo}.utt", "{zero}.utt", "{link}.utt", "{hard}.utt", "{folder}.utt", "{kept}.utt.bak"})
        EXPECT_TRUE(log.Has("/" + std::string(odd) + ": not a regular transcript file")) << odd;
    EXPECT_FALSE(log.Has(".{real}.utt.{0AF1E2D3-1111-4000-8000-000000000002}"));
}

TEST_F(ManagerTest, RetryTimerResendsTheConfiguredNumberOfTimes)
{
    for (int times : {2, 0}) {
        SCOPED_TRACE(times);
        mSettings[u"CommunicationRetryTimes"] = UTFromUtf8(std::to_string(times));
        mSettings[u"CommunicationRetryWaitTime"] = u"1000";
        mService->SetReply(Reply(500, "down"));
        MakeFolders(Transcripts("PA_1"));
        MakeFile(Transcripts("PA_1") + "/{keep}.utt", 100);
        int before = mService->RequestCount();
        LogWatch log;
        Start();
        Describe();
        // The retry timer stops itself at its (N+1)-th expiry.
        ASSERT_TRUE(WaitUntil([&] { return log.Count("CUTTranscriptManager::handle_timeout(TimerID=2)") >= times + 1; },
                              (times + 3) * 1000));
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(mService->RequestCount() - before, 1 + times);
        EXPECT_EQ(log.Count("CUTTranscriptManager::handle_timeout(TimerID=2)"), times + 1);
        EXPECT_EQ(log.Count("Send Payload fail due to Connection Time Out, will try to resend"), 1 + times);
        EXPECT_EQ(log.Count("Timer ID 2 start the work thread!!"), 1) << "a failure restarted the countdown";
        EXPECT_TRUE(PathExists(Transcripts("PA_1") + "/{keep}.utt")) << "a failed pass deleted a transcript";
        EXPECT_TRUE(ZipFilesIn(RootFolder(mFolders)).empty());
        ASSERT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
        CUTConfigManager::Destroy();
    }
}

TEST_F(ManagerTest, RestartTimerResendsOnceAfterTheServiceRestarts)
{
    mSettings[u"CommunicationServerRestartWaitTime"] = u"1000";
    mService->SetReply("{\"sequence\": [" + Reply(200, Frame("120")) + ", " + Reply(200, Frame("199")) + "]}");
    MakeFolders(Transcripts("PA_1"));
    MakeFile(Transcripts("PA_1") + "/{T}.utt", 100);
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(WaitForPasses(log, 2, 5000));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(mService->RequestCount(), 2);
    EXPECT_EQ(log.Count("CUTTranscriptManager::handle_timeout(TimerID=3)"), 1);
    EXPECT_TRUE(log.Has("Send Payload fail due to ServerRestart, will try to resend"));
    EXPECT_TRUE(log.Has("CUTTranscriptManager::process() m_reason=5"));
    EXPECT_FALSE(PathExists(Transcripts("PA_1") + "/{T}.utt"));
}

TEST_F(ManagerTest, RestartWhileARestartTimerWaitsAddsNoSecondTimer)
{
    mSettings[u"CommunicationServerRestartWaitTime"] = u"2000";
    mService->SetReply(Reply(200, Frame("120")));
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(WaitForPasses(log, 1));
    CUTTranscriptManager::Instance()->OnSendNow();
    ASSERT_TRUE(WaitForPasses(log, 2));
    // The one pending timer fires once, about two seconds after the first pass.
    ASSERT_TRUE(WaitForPasses(log, 3, 4000));
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(mService->RequestCount(), 3);
    EXPECT_EQ(log.Count("Timer ID 3 start the work thread!!"), 2) << "one timer per restart, the second after it fired";
    EXPECT_EQ(log.Count("CUTTranscriptManager::handle_timeout(TimerID=3)"), 1);
}

TEST_F(ManagerTest, CheckTimerAsksForARegularPassEveryPeriod)
{
    mSettings[u"CommunicationCheckTime"] = u"1000";
    mSettings[u"CommunicationWaitTime"] = u"0";
    LogWatch log;
    auto started = Clock::now();
    Start();
    Describe();
    ASSERT_TRUE(WaitForPasses(log, 3, 6000));
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_GE(elapsed, 1.9) << "the check timer fired before its period";
    EXPECT_GE(log.Count("CUTTranscriptManager::handle_timeout(TimerID=1)"), 2);
    EXPECT_TRUE(log.Has("CUTTranscriptManager::process() m_reason=3"));
    EXPECT_GE(mService->RequestCount(), 3);
}

TEST_F(ManagerTest, CleanUpDuringASlowUploadStopsItAndKeepsTheTranscripts)
{
    mService->SetReply(Reply(200, Frame("199"), 30.0));
    MakeFolders(Transcripts("PA_1"));
    MakeFile(Transcripts("PA_1") + "/{T}.utt", 100);
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(mService->WaitForRequest(1));
    auto before = Clock::now();
    EXPECT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 10.0);
    EXPECT_TRUE(log.Has("Payload transmission stopped"));
    EXPECT_TRUE(log.Has("Send Payload fail, error=3"));
    EXPECT_TRUE(PathExists(Transcripts("PA_1") + "/{T}.utt"));
    EXPECT_TRUE(ZipFilesIn(RootFolder(mFolders)).empty());
}

TEST_F(ManagerTest, BetaPassSendsACopyOfTheLogAndTheRotatedLogsFirst)
{
    for (bool delivered : {true, false}) {
        SCOPED_TRACE(delivered);
        mProduct.releaseType = u"B";
        mSettings[u"LastSendTimestamp"] = u"-1";
        mService->SetReply(delivered ? Reply(200, Frame("199")) : Reply(500, "down"));
        std::string root = RootFolder(mFolders);
        MakeFolders(Transcripts("PA_1"));
        WriteFile(root + "/QUILLETLog.log", "live log\n");
        WriteFile(root + "/QUILLET_2020_1_2_3_4_5.log", "rotated log\n");
        MakeFile(Transcripts("PA_1") + "/{T}.utt", 100);
        int before = mService->RequestCount();
        LogWatch log;
        Start();
        Describe();
        ASSERT_TRUE(WaitForPasses(log, 1));
        ReceivedRequest r = mService->Request(before + 1);
        std::vector<std::string> names = EntryNames(r);
        ASSERT_EQ(names.size(), 3u);
        std::string copy;
        for (const auto& n : names)
            if (n != "{T}.utt" && n != "QUILLET_2020_1_2_3_4_5.log") copy = n;
        EXPECT_TRUE(std::regex_match(copy, std::regex(R"(QUILLET_\d+_\d+_\d+_\d+_\d+_\d+\.log)"))) << copy;
        EXPECT_EQ(ReadFile(r.folder + "/entries/" + copy), "live log\n");

        EXPECT_TRUE(PathExists(root + "/QUILLETLog.log"));
        EXPECT_FALSE(PathExists(root + "/" + copy)) << "the copy outlived its pass";
        EXPECT_EQ(PathExists(root + "/QUILLET_2020_1_2_3_4_5.log"), !delivered);
        EXPECT_EQ(PathExists(Transcripts("PA_1") + "/{T}.utt"), !delivered);
        ASSERT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
        CUTConfigManager::Destroy();
        // CleanUp wrote this session's transcript; the next round starts clean.
        for (const std::string& name : ListDir(Transcripts("PL9_R5"))) unlink((Transcripts("PL9_R5") + "/" + name).c_str());
    }
}

TEST_F(ManagerTest, TwoProcessesNeverRunAPassAtTheSameTime)
{
    mService->SetReply(Reply(200, Frame("199"), 1.0));
    for (const auto& s : mSettings) SetSetting(s.first, s.second);
    CUTConfigManager::Destroy();
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) children.push_back(SpawnSelf({"--pass-child", mWork.sub("result" + std::to_string(i))}));
    for (pid_t child : children) EXPECT_EQ(WaitChild(child), 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ReadFile(mWork.sub("result" + std::to_string(i))), "0");
    ASSERT_EQ(mService->RequestCount(), 2);
    double gap = std::abs(mService->Request(2).received - mService->Request(1).received);
    EXPECT_GE(gap, 0.95) << "the second pass ran while the first waited for its reply";
}

TEST_F(ManagerTest, APassWaitsForTheSendingLockOfAnotherProcess)
{
    std::string marker = mWork.sub("held");
    pid_t holder = SpawnSelf({"--hold-lock", marker, "1500"});
    ASSERT_TRUE(WaitUntil([&] { return PathExists(marker); }));
    double held = Now();
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(mService->WaitForRequest(1, 10000));
    EXPECT_GE(mService->Request(1).received - held, 1.3) << "the pass did not wait for the lock";
    // The holder ended without releasing: the kernel dropped its lock.
    EXPECT_EQ(WaitChild(holder), 0);
    ASSERT_TRUE(WaitForPasses(log, 1));
}

TEST_F(ManagerTest, DeliveredPassWhoseArchiveCouldNotBeMadeKeepsTheTranscripts)
{
    // The other user can read the transcripts and delete them, but cannot
    // create the archive in the root folder.
    MakeFolders(Transcripts("PA_1"));
    MakeFile(Transcripts("PA_1") + "/{T}.utt", 100);
    std::string shared = PassAsOtherUser({Transcripts("PA_1")}, {Transcripts("PA_1") + "/{T}.utt"});
    EXPECT_EQ(ReadFile(shared + "/result"), "0");
    ASSERT_EQ(mService->RequestCount(), 1);
    EXPECT_EQ(mService->Request(1).Field("PAYLOAD_PRESENT"), "0");
    EXPECT_TRUE(PathExists(Transcripts("PA_1") + "/{T}.utt")) << "a transcript that was never sent was deleted";
    EXPECT_TRUE(ReadFile(shared + "/gathered").find("{T}.utt") != std::string::npos) << "the child saw no transcript";
}

TEST_F(ManagerTest, UnreadableTranscriptsFolderHoldsUpNoOtherProduct)
{
    std::string root = RootFolder(mFolders);
    MakeFolders(Transcripts("PA_1"));
    MakeFolders(Transcripts("PB_2"));
    // The product folder listed first is the one the pass cannot read.
    std::vector<std::string> order;
    for (const std::string& name : ListDir(root))
        if (name == "PA_1" || name == "PB_2") order.push_back(name);
    ASSERT_EQ(order.size(), 2u);
    std::string closed = Transcripts(order[0]);
    std::string open = Transcripts(order[1]);
    MakeFile(closed + "/{Hidden}.utt", 100);
    MakeFile(open + "/{T}.utt", 100);
    chmod(closed.c_str(), 0700);
    std::string shared = PassAsOtherUser({root, open}, {open + "/{T}.utt"});
    EXPECT_EQ(ReadFile(shared + "/result"), "0");
    ASSERT_EQ(mService->RequestCount(), 1);
    ReceivedRequest r = mService->Request(1);
    EXPECT_EQ(r.Field("PAYLOAD_PRESENT"), "1") << "the unreadable folder stopped the gathering";
    EXPECT_EQ(EntryNames(r), std::vector<std::string>{"{T}.utt"});
    EXPECT_FALSE(PathExists(open + "/{T}.utt"));
    EXPECT_TRUE(PathExists(closed + "/{Hidden}.utt"));
}

TEST_F(ManagerTest, DeliveredPassKeepsATranscriptThatWasWrittenAgainMeanwhile)
{
    // Another process's session writes its transcript; this process's pass
    // sends it, and while the service takes its time the session records a
    // crash, which writes the transcript again.
    mService->SetReply(Reply(200, Frame("199"), 2.0));
    // The session's own pass is not due.
    mSettings[u"LastSendTimestamp"] = UTFromUtf8(std::to_string(std::time(nullptr)));
    for (const auto& s : mSettings) SetSetting(s.first, s.second);
    CUTConfigManager::Destroy();
    const std::string markers = mWork.sub("session");
    MakeFolders(markers);
    pid_t session = SpawnSelf({"--session-child", markers});
    ASSERT_TRUE(WaitUntil([&] { return PathExists(markers + "/logged"); })) << "the session did not start";

    LogWatch log;
    Start();
    SendProduct mine;
    mine.line = u"PX";
    CUTConfigManager::Instance()->InitProductInfo(MakeSendProduct(mine).get(), nullptr);
    std::atomic<int32_t> result{-99};
    std::thread pass([&] { result = CUTTranscriptManager::Instance()->process(); });
    const bool sent = mService->WaitForRequest(1);
    WriteFile(markers + "/crash", "");
    const bool crashed = WaitUntil([&] { return PathExists(markers + "/crashed"); });
    pass.join();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(crashed);
    EXPECT_EQ(result.load(), 0);

    ReceivedRequest r = mService->Request(1);
    ASSERT_EQ(r.entries.size(), 1u);
    const std::string name = r.entries[0].name;
    EXPECT_NE(Unscramble(ReadFile(r.folder + "/entries/" + name)).find("isCrash=\"0\""), std::string::npos);
    const std::string path = Transcripts("PL9_R5") + "/" + name;
    ASSERT_TRUE(PathExists(path)) << "the crash record was deleted";
    EXPECT_NE(Unscramble(ReadFile(path)).find("isCrash=\"1\""), std::string::npos);
    EXPECT_TRUE(log.Has("Keep transcript file " + path + ", it changed after it was sent"));
    EXPECT_FALSE(log.Has("Remove transcript file "));

    WriteFile(markers + "/end", "");
    EXPECT_EQ(WaitChild(session), 0);
    EXPECT_TRUE(PathExists(path));
}

TEST_F(ManagerTest, ShuttingDownNeverWaitsForTheSendingLockNorAnUpload)
{
    // Another process holds the sending lock for a minute (killed at the end);
    // the bounds below are far under that, and generous for a loaded machine.
    const std::string marker = mWork.sub("held");
    pid_t holder = SpawnSelf({"--hold-lock", marker, "60000"});
    ASSERT_TRUE(WaitUntil([&] { return PathExists(marker); }));
    {
        SCOPED_TRACE("CleanUp while the pass waits for the lock");
        LogWatch log;
        Start();
        Describe();
        ASSERT_TRUE(WaitUntil([&] { return log.Has("CUTTranscriptManager::process() m_reason=3"); }));
        std::this_thread::sleep_for(200ms);
        auto before = Clock::now();
        EXPECT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 10.0);
        EXPECT_FALSE(log.Has("Time to send."));
        CUTConfigManager::Destroy();
    }
    {
        SCOPED_TRACE("exit without CleanUp while the pass waits for the lock");
        auto before = Clock::now();
        pid_t child = SpawnSelf({"--exit-child", ""});
        EXPECT_EQ(WaitChild(child), 0);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 10.0);
    }
    kill(holder, SIGKILL);
    WaitChild(holder);
    EXPECT_EQ(mService->RequestCount(), 0);
    {
        SCOPED_TRACE("exit without CleanUp during a slow upload");
        mService->SetReply(Reply(200, Frame("199"), 30.0));
        pid_t child = SpawnSelf({"--exit-child", mService->StoreFolder() + "/0001/request.txt"});
        ASSERT_TRUE(mService->WaitForRequest(1));
        auto before = Clock::now();
        EXPECT_EQ(WaitChild(child), 0);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 10.0);
    }
}

TEST_F(ManagerTest, LastSendTimeInTheFutureCountsAsDue)
{
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    mSettings[u"LastSendTimestamp"] = UTFromUtf8(std::to_string(now + 30 * 86400));
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(WaitForPasses(log, 1));
    EXPECT_TRUE(log.Has("Time to send."));
    EXPECT_EQ(mService->RequestCount(), 1);
    const int64_t stamp = CUTConfigManager::Instance()->GetLastSendTimestamp(true);
    EXPECT_GE(stamp, now);
    EXPECT_LE(stamp, now + 60) << "the time from the future was kept";
}

TEST_F(ManagerTest, StalePayloadArchivesAreRemovedAtTheStartOfAPass)
{
    const std::string root = RootFolder(mFolders);
    MakeFolders(root);
    const std::vector<std::string> stale = {"{0F8C2D4E-1A2B-4C3D-9E8F-00112233AABB}.zip",
                                            "{0f8c2d4e-1a2b-4c3d-9e8f-00112233aacc}.zip"};
    const std::vector<std::string> kept = {"notes.zip", "{0F8C2D4E}.zip", "x{0F8C2D4E-1A2B-4C3D-9E8F-00112233AABB}.zip"};
    for (const std::string& name : stale) MakeFile(root + "/" + name, 100);
    for (const std::string& name : kept) MakeFile(root + "/" + name, 100);
    // Not due: the pass still clears what killed passes left.
    mSettings[u"LastSendTimestamp"] = UTFromUtf8(std::to_string(std::time(nullptr)));
    LogWatch log;
    Start();
    Describe();
    ASSERT_TRUE(WaitUntil([&] { return log.Has("Not the Time to send."); }));
    for (const std::string& name : stale) {
        EXPECT_FALSE(PathExists(root + "/" + name)) << name;
        EXPECT_TRUE(log.Has("Remove stale payload file " + root + "/" + name)) << name;
    }
    for (const std::string& name : kept) EXPECT_TRUE(PathExists(root + "/" + name)) << name;
    EXPECT_EQ(mService->RequestCount(), 0);
}

// At-least-once delivery: a pass killed after the service stored its upload
// but before the reply leaves the transcript, the next pass sends it again,
// and the service keeps one copy and counts the second arrival.
TEST_F(ManagerTest, ATranscriptSentAgainAfterAKillIsKeptOnceByTheService)
{
    std::string keyHex;
    for (const char* k = UTFileKey(); *k != '\0'; ++k) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(*k));
        keyHex += hex;
    }
    mService.reset();
    MakeFolders(mWork.sub("keyed"));
    mService = std::make_unique<CollectionService>(mWork.sub("keyed"), sCerts->sub("good"),
                                                   std::vector<std::string>{"--file-key", keyHex});
    mService->SetReply("{\"http_status\": 200, \"body\": " + JsonText(Frame("199")) +
                       ", \"sequence\": [{\"delay\": 30.0}, {\"delay\": 0.0}]}");
    mSettings[u"ReceivingHost"] = mSettings[u"ReceivingHostBeta"] = UTFromUtf8(mService->Host());
    // The session's own pass is not due: only the children send.
    mSettings[u"LastSendTimestamp"] = UTFromUtf8(std::to_string(std::time(nullptr)));
    for (const auto& s : mSettings) SetSetting(s.first, s.second);
    CUTConfigManager::Destroy();
    ProcessResult session = RunProcess({QUILLET_SESSION_PROGRAM, "--product-line", "PK", "--release", "R1"});
    ASSERT_EQ(session.exitCode, 0) << session.out << session.err;
    const std::vector<std::string> written = ListDir(Transcripts("PK_R1"));
    ASSERT_EQ(written.size(), 1u);
    const std::string transcript = Unscramble(ReadFile(Transcripts("PK_R1") + "/" + written[0]));

    const pid_t killed = SpawnSelf({"--pass-child", mWork.sub("first-result")});
    ASSERT_TRUE(mService->WaitForRequest(1));
    kill(killed, SIGKILL);
    EXPECT_EQ(WaitChild(killed), 128 + SIGKILL);
    ASSERT_EQ(ListDir(Transcripts("PK_R1")), written) << "the transcript went with the killed pass";

    const pid_t again = SpawnSelf({"--pass-child", mWork.sub("second-result")});
    EXPECT_EQ(WaitChild(again), 0);
    EXPECT_EQ(ReadFile(mWork.sub("second-result")), "0");
    EXPECT_TRUE(ListDir(Transcripts("PK_R1")).empty());

    ASSERT_EQ(mService->RequestCount(), 2);
    EXPECT_EQ(EntryNames(mService->Request(1)), written);
    EXPECT_TRUE(mService->Request(1).duplicates.empty());
    const ReceivedRequest second = mService->Request(2);
    EXPECT_EQ(EntryNames(second), written);
    ASSERT_EQ(second.duplicates.size(), 1u);
    EXPECT_EQ(second.duplicates[0].name, written[0]);
    EXPECT_EQ(second.duplicates[0].first, 1);
    EXPECT_NE(transcript.find("guid=\"" + second.duplicates[0].guid + "\""), std::string::npos);
    EXPECT_EQ(mService->CollectionCounts(), (std::map<std::string, int>{{"duplicates", 1}, {"transcripts", 1}}));
    EXPECT_EQ(ListDir(mService->CollectionFolder()),
              std::vector<std::string>{second.duplicates[0].guid + ".utt"});
    EXPECT_EQ(ReadFile(mService->CollectionFolder() + "/" + second.duplicates[0].guid + ".utt"), transcript);

    ProcessResult shown = RunProcess({QUILLET_TEST_PYTHON, SourceTop() + "/programs/collection-service/show_received.py",
                                      mService->StoreFolder()});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("duplicate of transcript " + second.duplicates[0].guid + " from request 1, not kept again"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("transcripts kept: 1, duplicates received: 1"), std::string::npos) << shown.out;
}

// Child: a session that logs its start, records a crash once the file
// "crash" appears in the folder and cleans up once "end" appears.
int SessionChild(const std::string& folder)
{
    auto waitFor = [&](const std::string& name) { return WaitUntil([&] { return PathExists(folder + "/" + name); }, 20000); };
    if (CUTFacade::InitUTComponent() != UT_STARTED) return 2;
    ProductHandle product = MakeSendProduct(SendProduct());
    if (CUTFacade::SetProductInfo(product.get(), nullptr) != UT_PRODUCT_ACCEPTED) return 3;
    if (CUTFacade::LogUsageData() != UT_USAGE_LOGGED) return 4;
    WriteFile(folder + "/logged", "");
    if (!waitFor("crash")) return 5;
    if (CUTFacade::OnCrash() != UT_CRASH_RECORDED) return 6;
    WriteFile(folder + "/crashed", "");
    if (!waitFor("end")) return 7;
    return CUTFacade::CleanUp() == UT_CLEANED_UP ? 0 : 8;
}

// Child: starts a session, whose first pass begins, and once the given file
// exists (at once when none is given) leaves through exit without CleanUp.
int ExitChild(const std::string& waitFor)
{
    if (CUTFacade::InitUTComponent() != UT_STARTED) return 2;
    ProductHandle product = MakeSendProduct(SendProduct());
    if (CUTFacade::SetProductInfo(product.get(), nullptr) != UT_PRODUCT_ACCEPTED) return 3;
    if (!waitFor.empty() && !WaitUntil([&] { return PathExists(waitFor); }, 20000)) return 4;
    std::this_thread::sleep_for(300ms);
    std::exit(0);
}

// Child: one pass of its own, result written to the file.
int PassChild(const char* resultFile)
{
    if (CUTFacade::InitUTComponent() != UT_STARTED) return 2;
    ProductHandle product = MakeSendProduct(SendProduct());
    CUTConfigManager::Instance()->InitProductInfo(product.get(), nullptr);
    int32_t result = CUTTranscriptManager::Instance()->process();
    WriteFile(resultFile, std::to_string(result));
    CUTFacade::CleanUp();
    return 0;
}

// Child: holds the sending lock, then ends without releasing it.
int HoldLockChild(const char* marker, const char* milliseconds)
{
    CUTNamedLock lock(u"TESSARIN_UT_SENDING_LOCK");
    if (!lock.IsHeld()) return 3;
    WriteFile(marker, "held");
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(milliseconds)));
    _exit(0);
}

// Child: a pass without the facade. Writes the transcripts it can list and
// the pass's result into the folder.
int OtherUserPassChild(const std::string& folder)
{
    ACE::init();
    std::string root = std::string(getenv("APPDATA")) + "/Tessarin/QUILLET";
    std::string gathered;
    for (const std::string& product : ListDir(root))
        for (const std::string& name : ListDir(root + "/" + product + "/Transcripts")) gathered += name + "\n";
    WriteFile(folder + "/gathered", gathered);
    ProductHandle product = MakeSendProduct(SendProduct());
    CUTConfigManager::Instance()->InitProductInfo(product.get(), nullptr);
    int32_t result = CUTTranscriptManager::Instance()->process();
    WriteFile(folder + "/result", std::to_string(result));
    CUTTranscriptManager::Destroy();
    CUTConfigManager::Destroy();
    ACE::fini();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--pass-child") == 0) return PassChild(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--hold-lock") == 0) return HoldLockChild(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--other-user-pass-child") == 0) return OtherUserPassChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--session-child") == 0) return SessionChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--exit-child") == 0) return ExitChild(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new uttest::SendTestEnvironment());
    return RUN_ALL_TESTS();
}
