// The proxy credential dialog: its label table, what it hands the prompt
// program, its end codes, its two timers, and the credential prompt of the
// upload with the host callback around it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "CUTCommunicator.h"
#include "CUTProxyDlg.h"
#include "CUTProxyDlgLabels.h"
#include "ProxyTestSupport.h"
#include "QuilletSettings.h"
#include "UTUtilities.h"

using namespace uttest;

namespace {

using Clock = std::chrono::steady_clock;

std::string U8(const std::u16string& text) { return UTToUtf8(text); }

// The host callback's calls, in order.
std::mutex gCallsLock;
std::vector<bool> gCalls;
void RecordCallback(bool open)
{
    std::lock_guard<std::mutex> guard(gCallsLock);
    gCalls.push_back(open);
}
std::vector<bool> Calls()
{
    std::lock_guard<std::mutex> guard(gCallsLock);
    return gCalls;
}

class ProxyDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> guard(gCallsLock);
        gCalls.clear();
    }
};

}  // namespace

TEST(ProxyDlgLabels, GermanChineseAndTheEnglishFallback)
{
    struct Row {
        const char16_t* locale;
        const char* connectTo;
        const char* userName;
        const char* password;
        const char* ok;
        const char* cancel;
    };
    const Row rows[] = {
        {u"de_DE", "Verbinden mit ", "Benutzername:", "Kennwort:", "OK", "Abbrechen"},
        // Full-width colons (U+FF1A) in the two labels.
        {u"zh_CN", "连接到 ", "用户名\uFF1A", "密码\uFF1A", "确定", "取消"},
        {u"en_US", "Connect to ", "User Name:", "Password:", "OK", "Cancel"},
        // Not rows of the table: English.
        {u"", "Connect to ", "User Name:", "Password:", "OK", "Cancel"},
        {u"Eng", "Connect to ", "User Name:", "Password:", "OK", "Cancel"},
        {u"xx_XX", "Connect to ", "User Name:", "Password:", "OK", "Cancel"},
        {u"de_de", "Connect to ", "User Name:", "Password:", "OK", "Cancel"},
        {u"de", "Connect to ", "User Name:", "Password:", "OK", "Cancel"},
    };
    for (const Row& r : rows) {
        const std::u16string locale = r.locale;
        SCOPED_TRACE(U8(locale));
        EXPECT_EQ(r.connectTo, U8(CUTProxyDlgLabels::GetConnectToLabel(locale)));
        EXPECT_EQ(r.userName, U8(CUTProxyDlgLabels::GetUserNameLabel(locale)));
        EXPECT_EQ(r.password, U8(CUTProxyDlgLabels::GetPasswordLabel(locale)));
        EXPECT_EQ(r.ok, U8(CUTProxyDlgLabels::GetOkLabel(locale)));
        EXPECT_EQ(r.cancel, U8(CUTProxyDlgLabels::GetCancelLabel(locale)));
    }
    // Every row's connect-to text ends with one blank; only zh_CN has
    // full-width colons.
    for (const char16_t* locale : {u"cs_CZ", u"es_ES", u"fr_FR", u"hu_HU", u"it_IT", u"ja_JP", u"ko_KR", u"pl_PL",
                                   u"pt_BR", u"pt_PT", u"ru_RU", u"zh_TW"}) {
        std::u16string connect = CUTProxyDlgLabels::GetConnectToLabel(locale);
        EXPECT_NE(u"Connect to ", connect) << U8(locale);
        ASSERT_FALSE(connect.empty());
        EXPECT_EQ(u' ', connect.back());
        EXPECT_NE(u' ', connect[connect.size() - 2]);
        EXPECT_EQ(std::u16string::npos, CUTProxyDlgLabels::GetUserNameLabel(locale).find(u'\uFF1A'));
    }
}

TEST_F(ProxyDialog, HandsThePromptItsTextsAndTakesTheAnswer)
{
    struct Case {
        const char* language;
        const char* expectedInput;
    };
    const Case cases[] = {
        {"de_DE",
         "title=Verbinden mit  proxy.corp:3128\nproxy=proxy.corp:3128\nuserLabel=Benutzername:\n"
         "passwordLabel=Kennwort:\nok=OK\ncancel=Abbrechen\n"},
        {"zh_CN",
         "title=连接到  proxy.corp:3128\nproxy=proxy.corp:3128\nuserLabel=用户名\uFF1A\n"
         "passwordLabel=密码\uFF1A\nok=确定\ncancel=取消\n"},
        {"tlh_QO",
         "title=Connect to  proxy.corp:3128\nproxy=proxy.corp:3128\nuserLabel=User Name:\n"
         "passwordLabel=Password:\nok=OK\ncancel=Cancel\n"},
    };
    ProxyWorld world;
    PromptAnswer answer("answer", "j\xC3\xBCrgen", "pa:ss w\xC3\xB6rd");
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        CUTProxyDlg dialog;
        EXPECT_EQ(u"Eng", dialog.GetLocale());
        dialog.SetProxyName(u"proxy.corp:3128");
        dialog.SetLocale(UTFromUtf8(c.language).c_str());
        dialog.SetLocale(nullptr);
        EXPECT_EQ(CUTProxyDlg::kEndOk, dialog.DoModal());
        ASSERT_EQ(++run, world.PromptRuns());
        EXPECT_EQ(c.expectedInput, world.PromptInput(run));
        EXPECT_EQ("j\xC3\xBCrgen", U8(dialog.GetEnteredUserName()));
        EXPECT_EQ("pa:ss w\xC3\xB6rd", U8(dialog.GetEnteredPassword()));
        // Shown once only.
        EXPECT_EQ(CUTProxyDlg::kEndNotShown, dialog.DoModal());
    }
    // The credentials never reach the log.
    EXPECT_EQ(std::string::npos, world.Log().find("pa:ss"));
}

TEST_F(ProxyDialog, ALineBreakInTheProxyNameCannotAddTexts)
{
    ProxyWorld world;
    PromptAnswer answer("cancel");
    CUTProxyDlg dialog;
    dialog.SetProxyName(u"evil:1\nok=Take");
    EXPECT_EQ(CUTProxyDlg::kEndCancelled, dialog.DoModal());
    EXPECT_EQ(std::string::npos, world.PromptInput(1).find("\nok=Take"));
    EXPECT_NE(std::string::npos, world.PromptInput(1).find("\nproxy=evil:1 ok=Take\n"));
}

TEST_F(ProxyDialog, EveryOtherEndStoresNothing)
{
    ProxyWorld world;
    struct Case {
        const char* mode;
        int32_t code;
    };
    const Case cases[] = {
        {"cancel", CUTProxyDlg::kEndCancelled},
        {"garbage", CUTProxyDlg::kEndCancelled},
        {"crash", CUTProxyDlg::kEndCancelled},
    };
    for (const Case& c : cases) {
        PromptAnswer answer(c.mode, "user", "secret");
        CUTProxyDlg dialog;
        dialog.SetProxyName(u"p:1");
        EXPECT_EQ(c.code, dialog.DoModal()) << c.mode;
        EXPECT_TRUE(dialog.GetEnteredUserName().empty()) << c.mode;
        EXPECT_TRUE(dialog.GetEnteredPassword().empty()) << c.mode;
    }
    ScopedEnv missing("QUILLET_PROXY_PROMPT", "/nonexistent/quillet-proxy-prompt");
    CUTProxyDlg dialog;
    EXPECT_EQ(CUTProxyDlg::kEndNotShown, dialog.DoModal());
    EXPECT_NE(std::string::npos, world.Log().find("The proxy prompt cannot be shown"));
}

TEST_F(ProxyDialog, EntriesAreCutTo259Characters)
{
    ProxyWorld world;
    const std::string user(300, 'u');
    // 258 letters and a character outside the basic plane: its two halves
    // would straddle the limit.
    const std::string password = std::string(258, 'p') + "\xF0\x9F\x94\x91" + "tail";
    PromptAnswer answer("answer", user.c_str(), password.c_str());
    CUTProxyDlg dialog;
    EXPECT_EQ(CUTProxyDlg::kEndOk, dialog.DoModal());
    EXPECT_EQ(std::string(259, 'u'), U8(dialog.GetEnteredUserName()));
    EXPECT_EQ(std::string(258, 'p'), U8(dialog.GetEnteredPassword()));
}

TEST_F(ProxyDialog, ShutdownClosesTheDialogWithinASecond)
{
    ProxyWorld world;
    PromptAnswer answer("wait");
    CUTProxyDlg dialog;
    dialog.SetProxyName(u"p:1");
    std::thread host([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        UTSetShuttingDown(true);
    });
    auto start = Clock::now();
    EXPECT_EQ(CUTProxyDlg::kEndCancelled, dialog.DoModal());
    auto took = Clock::now() - start;
    host.join();
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::milliseconds(1500 + 1000 + 1500));
    EXPECT_EQ(1u, world.LogCount("Product Shutdown!"));
    EXPECT_TRUE(dialog.GetEnteredUserName().empty());
    // Later polls and the time-out find the dialog closed.
    dialog.OnShutdownPoll(CUTProxyDlg::kShutdownTimerId);
    dialog.OnInputTimeout(CUTProxyDlg::kInputTimerId);
    EXPECT_EQ(1u, world.LogCount("Product Shutdown!"));
    EXPECT_EQ(0u, world.LogCount("Timeout! User didn't input anything"));
}

TEST_F(ProxyDialog, TheRealPromptIsClosedByTheShutdownPoll)
{
    ProxyWorld world;
    // The prompt program is built beside the shared library.
    std::string library = QUILLET_LIBRARY_PATH;
    ScopedEnv prompt("QUILLET_PROXY_PROMPT", (library.substr(0, library.rfind('/')) + "/quillet-proxy-prompt").c_str());
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    CUTProxyDlg dialog;
    dialog.SetProxyName(u"p:1");
    std::thread host([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        UTSetShuttingDown(true);
    });
    auto start = Clock::now();
    EXPECT_EQ(CUTProxyDlg::kEndCancelled, dialog.DoModal());
    auto took = Clock::now() - start;
    host.join();
    // Still open until the shutdown, closed within about a second of it.
    EXPECT_GE(took, std::chrono::milliseconds(2400));
    EXPECT_LT(took, std::chrono::milliseconds(2500 + 1000 + 1500));
    EXPECT_EQ(1u, world.LogCount("Product Shutdown!"));
    EXPECT_EQ(0u, world.LogCount("The proxy prompt"));
}

TEST_F(ProxyDialog, AnEndFromAnotherThreadWinsOverALaterAnswer)
{
    ProxyWorld world;
    PromptAnswer answer("wait");
    CUTProxyDlg dialog;
    std::thread timer([&dialog] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        dialog.EndDialog(CUTProxyDlg::kEndCancelled);
        dialog.OnOK(u"late", u"answer");
    });
    EXPECT_EQ(CUTProxyDlg::kEndCancelled, dialog.DoModal());
    timer.join();
    EXPECT_TRUE(dialog.GetEnteredUserName().empty());
    EXPECT_TRUE(dialog.GetEnteredPassword().empty());
}

// Left alone, through the upload's prompt with the host callback registered,
// the dialog closes when its input time-out ends: 60 seconds as shipped, one
// second here, so that the suite does not wait a minute for it.
TEST_F(ProxyDialog, LeftAloneTheDialogClosesWhenItsInputTimeOutEnds)
{
    EXPECT_EQ(CUTProxyDlg::InputTimeoutSeconds(), 60);
    struct ShortTimeout {
        ShortTimeout() { CUTProxyDlg::SetInputTimeoutForTests(1); }
        ~ShortTimeout() { CUTProxyDlg::SetInputTimeoutForTests(0); }
    } shortTimeout;
    ASSERT_EQ(CUTProxyDlg::InputTimeoutSeconds(), 1);
    ProxyWorld world;
    PromptAnswer answer("wait");
    CUTTranscriptManager::Instance()->SetCallbackFunction(&RecordCallback);
    gProxyUserPwd = "earlier:entry";
    CUTCommunicator communicator("https://127.0.0.1:1/UT/receiver.aspx");
    auto start = Clock::now();
    communicator.PromptProxyCredentials(gProxyUserPwd, "127.0.0.1:3128");
    auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(950));
    EXPECT_EQ(1u, world.LogCount("Timeout! User didn't input anything, close the dialog!"));
    EXPECT_EQ((std::vector<bool>{true, false}), Calls());
    EXPECT_EQ("earlier:entry", gProxyUserPwd);
    gProxyUserPwd.clear();
}

TEST_F(ProxyDialog, ThePromptStoresCredentialsOnlyWhenBothAreGiven)
{
    ProxyWorld world("de_DE");
    CUTTranscriptManager::Instance()->SetCallbackFunction(&RecordCallback);
    CUTCommunicator communicator("https://127.0.0.1:1/UT/receiver.aspx");
    struct Case {
        const char* mode;
        const char* user;
        const char* password;
        const char* stored;
    };
    const Case cases[] = {
        {"answer", "alice", "s3:cret", "alice:s3:cret"},
        {"answer", "bob", "", "alice:s3:cret"},      // empty password: the earlier entry stays
        {"answer", "", "pw", "alice:s3:cret"},
        {"cancel", "carol", "x", "alice:s3:cret"},
        {"answer", "dave", "new", "dave:new"},        // a later entry replaces it
    };
    gProxyUserPwd.clear();
    int run = 0;
    for (const Case& c : cases) {
        PromptAnswer answer(c.mode, c.user, c.password);
        communicator.PromptProxyCredentials(gProxyUserPwd, "proxy.corp:8080");
        ++run;
        EXPECT_EQ(c.stored, gProxyUserPwd) << c.user;
        EXPECT_EQ(static_cast<size_t>(2 * run), Calls().size());
    }
    std::vector<bool> expected;
    for (int i = 0; i < run; ++i) {
        expected.push_back(true);
        expected.push_back(false);
    }
    EXPECT_EQ(expected, Calls());
    // The product's language reached the prompt.
    EXPECT_NE(std::string::npos, world.PromptInput(1).find("title=Verbinden mit  proxy.corp:8080\n"));
    // The stored entry reaches no later prompt's arguments or environment
    // (the first run's environment holds the test's own answer), no file,
    // and not the log.
    for (int n = 2; n <= run; ++n) {
        const std::string context = world.PromptContext(n);
        EXPECT_EQ(0u, context.find("arg ")) << "run " << n;
        EXPECT_EQ(std::string::npos, context.find("s3:cret")) << "run " << n;
        EXPECT_EQ(std::string::npos, world.PromptInput(n).find("s3:cret")) << "run " << n;
    }
    for (const std::string& path : world.FilesHolding("alice:s3:cret")) ADD_FAILURE() << path;
    EXPECT_EQ(std::string::npos, world.Log().find("s3:cret"));
    gProxyUserPwd.clear();

    // Without a callback nothing is called, and a missing prompt stores nothing.
    CUTTranscriptManager::Instance()->SetCallbackFunction(nullptr);
    ScopedEnv missing("QUILLET_PROXY_PROMPT", "/nonexistent/prompt");
    communicator.PromptProxyCredentials(gProxyUserPwd, "p:1");
    EXPECT_EQ(expected, Calls());
    EXPECT_TRUE(gProxyUserPwd.empty());
}

TEST(ProxyDialogPath, OverrideSettingOrBesideTheLibraryOrInstalled)
{
    {
        ScopedEnv prompt("QUILLET_PROXY_PROMPT", "/opt/prompt");
        EXPECT_EQ("/opt/prompt", CUTProxyDlg::PromptProgramPath());
    }
    ScopedEnv prompt("QUILLET_PROXY_PROMPT", nullptr);
    if (QUILLET_SETTING_PROXY_PROMPT[0] != '\0') {
        EXPECT_EQ(QUILLET_SETTING_PROXY_PROMPT, CUTProxyDlg::PromptProgramPath());
        return;
    }
    // The module that holds the library's code is this test program. A
    // prompt is put beside it only in a copy of the program in a folder of
    // the test's own, so nothing is written into the build's tests folder.
    std::u16string module;
    GetModulePath(UTModuleHandle(), module);
    std::string folder = UTToUtf8(module);
    folder = folder.substr(0, folder.rfind('/') + 1);
    if (std::getenv("PROXY_TEST_COPIED_PROGRAM") == nullptr) {
        TempDir copy;
        const std::string program = copy.sub("quillet_proxy_dialog_test");
        ASSERT_EQ(RunProcess({"/bin/cp", UTToUtf8(module), program}).exitCode, 0);
        ProcessResult run = RunProcess({program, "--gtest_filter=ProxyDialogPath.*"},
                                       {{"PROXY_TEST_COPIED_PROGRAM", "1"}});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        EXPECT_FALSE(PathExists(copy.sub("quillet-proxy-prompt")));
        return;
    }
    // No prompt beside it, so the installed one, relative to the module.
    const std::string beside = folder + "quillet-proxy-prompt";
    ASSERT_FALSE(FileExists(UTFromUtf8(beside).c_str()));
    EXPECT_EQ(folder + QUILLET_SETTING_INSTALLED_PROXY_PROMPT, CUTProxyDlg::PromptProgramPath());
    // One beside the module (the build tree's layout) comes first.
    WriteFile(beside, "#!/bin/sh\n");
    EXPECT_EQ(beside, CUTProxyDlg::PromptProgramPath());
    std::remove(beside.c_str());
}

PROXY_TEST_MAIN()
