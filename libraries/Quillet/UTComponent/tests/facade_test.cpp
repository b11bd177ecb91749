// The facade's statuses and calling order, the stored login, and the load
// and unload hooks of the shared library.

#include <dlfcn.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "CUTConfigManager.h"
#include "CUTFacade.h"
#include "CUTTranscriptManager.h"
#include "ConfigTestHelpers.h"
#include "EntryTestSupport.h"
#include "TestSupport.h"
#include "UTLifecycle.h"
#include "UTUtilities.h"

using namespace uttest;

namespace {

class Facade : public ::testing::Test {
protected:
    void SetUp() override { ResetLibrary(); }
    void TearDown() override { ResetLibrary(); }

    std::string Transcripts() const { return TranscriptFolder(mData.appData()); }

    DataFolders mData;
};

std::string StoredLogin()
{
    const vorqSTRING& login = CUTFacade::GetUserID();
    return RecordUtf8(login);
}

}  // namespace

TEST_F(Facade, EveryOperationBeforeTheStartReportsNotStarted)
{
    ProductPtr product = MakeProduct();
    EXPECT_EQ(CUTFacade::LogUsageData(), UT_ERR_NOT_STARTED);
    EXPECT_EQ(CUTFacade::OnCrash(), UT_ERR_NOT_STARTED);
    EXPECT_EQ(CUTFacade::SetProductInfo(product.get(), nullptr), UT_ERR_NOT_STARTED);
    EXPECT_EQ(CUTFacade::CleanUp(), UT_ERR_NOT_STARTED);
    EXPECT_FALSE(PathExists(Transcripts()));
}

TEST_F(Facade, SessionWalksTheStatusTable)
{
    EXPECT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    const std::u16string session = CUTConfigManager::Instance()->GetSessionId();
    // A repeat changes nothing: same session, same managers.
    CUTConfigManager* config = CUTConfigManager::Instance();
    EXPECT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    EXPECT_EQ(CUTConfigManager::Instance(), config);
    EXPECT_EQ(CUTConfigManager::Instance()->GetSessionId(), session);
    EXPECT_FALSE(UTIsShuttingDown());
    EXPECT_EQ(UTGetClientMode(), 0);

    UserPtr user = MakeUser("alice");
    EXPECT_EQ(CUTFacade::SetUserID(user.get()), UT_LOGIN_STORED);
    ProductPtr product = MakeProduct();
    EXPECT_EQ(CUTFacade::SetProductInfo(product.get(), user.get()), UT_PRODUCT_ACCEPTED);
    EXPECT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
    EXPECT_EQ(CUTFacade::OnCrash(), UT_CRASH_RECORDED);
    EXPECT_EQ(TranscriptFiles(Transcripts()).size(), 1u);
    EXPECT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
    EXPECT_TRUE(UTIsShuttingDown());
    EXPECT_FALSE(UTIsStarted());
    EXPECT_EQ(CUTConfigManager::Peek(), nullptr);
    EXPECT_EQ(CUTTranscriptManager::Peek(), nullptr);

    // Stopped: everything but a new start is refused again.
    EXPECT_EQ(CUTFacade::LogUsageData(), UT_ERR_NOT_STARTED);
    EXPECT_EQ(CUTFacade::CleanUp(), UT_ERR_NOT_STARTED);

    // A new start is a new session.
    EXPECT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    EXPECT_FALSE(UTIsShuttingDown());
    EXPECT_NE(CUTConfigManager::Instance()->GetSessionId(), session);
    EXPECT_FALSE(CUTConfigManager::Instance()->IsProductInfoSet());
    EXPECT_EQ(CUTFacade::LogUsageData(), UT_ERR_NO_PRODUCT_INFO);
    EXPECT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
}

TEST_F(Facade, WithoutAcceptedProductInformationTheSessionIsNotDescribed)
{
    ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    EXPECT_EQ(CUTFacade::LogUsageData(), UT_ERR_NO_PRODUCT_INFO);
    EXPECT_EQ(CUTFacade::OnCrash(), UT_ERR_NO_PRODUCT_INFO);
    EXPECT_EQ(CUTFacade::SetProductInfo(nullptr, nullptr), UT_ERR_NO_PRODUCT_INFO);

    struct Case {
        const char* label;
        ProductFields fields;
    };
    std::vector<Case> cases(4);
    cases[0] = {"empty release id", {}};
    cases[0].fields.release = std::string();
    cases[1] = {"unset release id", {}};
    cases[1].fields.release.reset();
    cases[2] = {"empty product line id", {}};
    cases[2].fields.productLine = std::string();
    cases[3] = {"unset product line id", {}};
    cases[3].fields.productLine.reset();
    // Ids that would name another folder than the product's own.
    for (const char* line : {"PL/7", "..", "x..y", "PL\\7"}) {
        cases.push_back({line, {}});
        cases.back().fields.productLine = std::string(line);
    }
    for (const std::string& release : {std::string("../../escaped"), std::string("R/2"), std::string(".."),
                                       std::string("R\0x", 3)}) {
        cases.push_back({"release id with a separator", {}});
        cases.back().fields.release = release;
    }
    const std::vector<std::string> before = ListDir(mData.root().path());
    for (const Case& c : cases) {
        ProductPtr product = MakeProduct(c.fields);
        EXPECT_EQ(CUTFacade::SetProductInfo(product.get(), nullptr), UT_ERR_NO_PRODUCT_INFO) << c.label;
        EXPECT_FALSE(CUTConfigManager::Instance()->IsProductInfoSet()) << c.label;
        EXPECT_TRUE(CUTConfigManager::Instance()->GetProductFolderText().empty()) << c.label;
    }
    EXPECT_EQ(CUTFacade::LogUsageData(), UT_ERR_NO_PRODUCT_INFO);
    EXPECT_TRUE(ListDir(mData.appData() + "/Tessarin").size() <= 1u);  // only QUILLET
    EXPECT_EQ(ListDir(mData.root().path()), before);

    ProductPtr good = MakeProduct();
    EXPECT_EQ(CUTFacade::SetProductInfo(good.get(), nullptr), UT_PRODUCT_ACCEPTED);
    EXPECT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
}

TEST_F(Facade, SecondProductInfoChangesOnlyLoginSerialAndProgramType)
{
    ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    ProductPtr first = MakeProduct();
    UserPtr alice = MakeUser("alice");
    ASSERT_EQ(CUTFacade::SetProductInfo(first.get(), alice.get()), UT_PRODUCT_ACCEPTED);

    ProductFields other;
    other.serial = "SN-9999";
    other.productLine = "OTHERLINE";
    other.release = "R9";
    other.releaseType = "beta";
    other.country = "DE";
    other.language = "de";
    other.licenseProductLine = "X";
    other.licenseRelease = "Y";
    other.licenseReleaseType = "Z";
    other.programType = "Full";
    ProductPtr second = MakeProduct(other);
    UserPtr bob = MakeUser("bob");
    EXPECT_EQ(CUTFacade::SetProductInfo(second.get(), bob.get()), UT_PRODUCT_ACCEPTED);

    CUTConfigManager* config = CUTConfigManager::Instance();
    EXPECT_EQ(UTToUtf8(config->GetLoginValue()), "bob");
    EXPECT_EQ(UTToUtf8(config->GetSerialNumber()), "SN-9999");
    EXPECT_EQ(UTToUtf8(config->GetProgramType()), "Full");
    EXPECT_EQ(UTToUtf8(config->GetProductLineId()), "PL7");
    EXPECT_EQ(UTToUtf8(config->GetReleaseId()), "R2");
    EXPECT_EQ(UTToUtf8(config->GetReleaseType()), "F");
    EXPECT_EQ(UTToUtf8(config->GetCountryCode()), "US");
    EXPECT_EQ(UTToUtf8(config->GetLanguage()), "en");
    EXPECT_EQ(UTToUtf8(config->GetLicenseProductLineId()), "LPL7");
    EXPECT_EQ(UTToUtf8(config->GetLicenseReleaseId()), "LR2");
    EXPECT_EQ(UTToUtf8(config->GetLicenseReleaseType()), "F");
    EXPECT_EQ(UTToUtf8(config->GetProductFolderText()), "QUILLET/PL7_R2");
    EXPECT_FALSE(config->IsBeta());
    EXPECT_FALSE(PathExists(ProductFolder(mData.appData(), "OTHERLINE", "R9")));

    // A refresh without a product still takes the login; without a user the
    // stored login is used.
    EXPECT_EQ(CUTFacade::SetProductInfo(nullptr, alice.get()), UT_PRODUCT_ACCEPTED);
    EXPECT_EQ(UTToUtf8(config->GetLoginValue()), "alice");
    EXPECT_EQ(UTToUtf8(config->GetSerialNumber()), "SN-9999");
}

TEST_F(Facade, SessionLoginComesFromTheUserOrTheStoredLogin)
{
    UserPtr dave = MakeUser("dave");
    ASSERT_EQ(CUTFacade::SetUserID(dave.get()), UT_LOGIN_STORED);
    ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);

    // A user whose login text is null counts as no user.
    UserPtr empty(CUTUserInfo::Create());
    ProductPtr product = MakeProduct();
    ASSERT_EQ(CUTFacade::SetProductInfo(product.get(), empty.get()), UT_PRODUCT_ACCEPTED);
    EXPECT_EQ(UTToUtf8(CUTConfigManager::Instance()->GetLoginValue()), "dave");

    // Storing a login does not change the running session's.
    UserPtr frank = MakeUser("frank");
    EXPECT_EQ(CUTFacade::SetUserID(frank.get()), UT_LOGIN_STORED);
    EXPECT_EQ(UTToUtf8(CUTConfigManager::Instance()->GetLoginValue()), "dave");
    EXPECT_EQ(StoredLogin(), "frank");
}

TEST_F(Facade, SetUserIdStoresTheLoginOnDisk)
{
    // Nothing stored yet: no text.
    const vorqSTRING& none = CUTFacade::GetUserID();
    EXPECT_EQ(none.text, nullptr);
    EXPECT_EQ(none.length, 0);

    EXPECT_EQ(CUTFacade::SetUserID(nullptr), UT_ERR_NO_USER);

    // Works before the start and without leaving a process-wide manager.
    UserPtr alice = MakeUser("alice.w\u00fcrth");
    EXPECT_EQ(CUTFacade::SetUserID(alice.get()), UT_LOGIN_STORED);
    EXPECT_EQ(CUTConfigManager::Peek(), nullptr);
    const vorqSTRING& stored = CUTFacade::GetUserID();
    ASSERT_NE(stored.text, nullptr);
    EXPECT_EQ(RecordUtf8(stored), "alice.w\u00fcrth");
    EXPECT_EQ(stored.length, static_cast<int32_t>(UTFromUtf8("alice.w\u00fcrth").size()));
    const std::string store = mData.appData() + "/Tessarin/QUILLET/ProdInd_UserDep.cur";
    ASSERT_TRUE(PathExists(store));
    EXPECT_NE(Unscramble(ReadFile(store)).find("alice.w\u00fcrth"), std::string::npos);

    // A login of length 0 (or any length that names no text) stores an
    // empty login.
    for (int32_t length : {0, -7}) {
        UserPtr blank(CUTUserInfo::Create());
        blank->SetLogin(vorqSTRING{u"ignored", length});
        EXPECT_EQ(CUTFacade::SetUserID(blank.get()), UT_LOGIN_STORED);
        const vorqSTRING& cleared = CUTFacade::GetUserID();
        EXPECT_EQ(cleared.text, nullptr) << length;
        EXPECT_EQ(cleared.length, 0) << length;
    }

    // A login that runs up to its NUL is a login too.
    UserPtr bob(CUTUserInfo::Create());
    bob->SetLogin(vorqSTRING{u"bob", -1});
    EXPECT_EQ(CUTFacade::SetUserID(bob.get()), UT_LOGIN_STORED);
    EXPECT_EQ(StoredLogin(), "bob");

    // The start stores the saved login again and keeps it.
    ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    EXPECT_EQ(StoredLogin(), "bob");
    EXPECT_EQ(UTToUtf8(CUTConfigManager::Instance()->GetStoredLogin(true)), "bob");
}

TEST_F(Facade, UnwritableProductStoreIsRefused)
{
    ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    WriteFile(ProductFolder(mData.appData(), "PL7", "R2"), "not a folder");
    ProductPtr product = MakeProduct();
    EXPECT_EQ(CUTFacade::SetProductInfo(product.get(), nullptr), UT_ERR_PRODUCT_STORE_NOT_WRITABLE);
    EXPECT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
}

TEST_F(Facade, UnwritableTranscriptFolderIsRefused)
{
    ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(ProductFolder(mData.appData(), "PL7", "R2")).c_str()));
    WriteFile(Transcripts(), "not a folder");
    ProductPtr product = MakeProduct();
    EXPECT_EQ(CUTFacade::SetProductInfo(product.get(), nullptr), UT_ERR_TRANSCRIPT_FOLDER_NOT_WRITABLE);
    EXPECT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
    EXPECT_EQ(ReadFile(Transcripts()), "not a folder");
}

TEST_F(Facade, TranscriptThatCannotBeWrittenIsReported)
{
    ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    ProductPtr product = MakeProduct();
    ASSERT_EQ(CUTFacade::SetProductInfo(product.get(), nullptr), UT_PRODUCT_ACCEPTED);
    // The folder turns into a file after it was checked.
    ASSERT_TRUE(PathExists(Transcripts()));
    for (const std::string& name : ListDir(Transcripts())) std::remove((Transcripts() + "/" + name).c_str());
    ASSERT_EQ(rmdir(Transcripts().c_str()), 0);
    WriteFile(Transcripts(), "not a folder");

    EXPECT_EQ(CUTFacade::LogUsageData(), UT_ERR_TRANSCRIPT_NOT_WRITTEN);
    EXPECT_EQ(CUTFacade::OnCrash(), UT_ERR_CRASH_NOT_WRITTEN);
    EXPECT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
    EXPECT_EQ(ReadFile(Transcripts()), "not a folder");
}

TEST_F(Facade, UnreachableDataFolderFailsTheStart)
{
    WriteFile(mData.root().sub("plain-file"), "x");
    ScopedEnv appData("APPDATA", mData.root().sub("plain-file/appdata").c_str());
    EXPECT_EQ(CUTFacade::InitUTComponent(), UT_ERR_NO_DATA_ACCESS);
    EXPECT_FALSE(UTIsStarted());
    EXPECT_TRUE(UTIsInUse());
    EXPECT_EQ(CUTFacade::LogUsageData(), UT_ERR_NOT_STARTED);
    EXPECT_EQ(CUTFacade::CleanUp(), UT_ERR_NOT_STARTED);
    // Without a data folder there is no stored login either.
    EXPECT_EQ(CUTFacade::GetUserID().text, nullptr);
}

TEST_F(Facade, StepsAreLoggedWithTheirTextsAndLevels)
{
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(mData.programData() + "/Tessarin/QUILLET").c_str()));
    WriteStoreFile(PiUiPath(mData),
                   StoreXml("PROD_IND_USER_IND", "<EnableLogging value=\"1\"/><LogLevel value=\"5\"/>"));
    // The log keeps its first configuration for the whole process: the
    // session runs in a child.
    auto session = [&] {
        UserPtr stored = MakeUser("carl");
        ASSERT_EQ(CUTFacade::SetUserID(stored.get()), UT_LOGIN_STORED);
        ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
        const std::string logPath = UTToUtf8(CUTConfigManager::Instance()->GetLogFilePath());
        std::string log = ReadFile(logPath);
        const std::string version = UTToUtf8(CUTConfigManager::Instance()->GetUTComponentVersion());
        EXPECT_EQ(CountLogLines(log, "Devdbg", "client version : " + version), 1u) << log;
        // Once by SetUserID, once more when the start stores the saved login again.
        EXPECT_EQ(CountLogLines(log, "Devdbg", "Tessarin Login value : carl"), 2u) << log;

        ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(ProductFolder(mData.appData(), "PL7", "R2")).c_str()));
        WriteFile(Transcripts(), "not a folder");
        ProductPtr product = MakeProduct();
        EXPECT_EQ(CUTFacade::SetProductInfo(product.get(), nullptr), UT_ERR_TRANSCRIPT_FOLDER_NOT_WRITABLE);
        log = ReadFile(logPath);
        EXPECT_EQ(CountLogLines(log, "Error", "We DONT HAVE Permission to Write Transcript file!"), 1u) << log;
        ResetLibrary();
    };
    EXPECT_EQ(RunInChild(session), 0);
}

namespace {
void CallbackA(bool) {}
void CallbackB(bool) {}
}  // namespace

TEST_F(Facade, RegisterCallbackFunctionKeepsTheLastFunction)
{
    CUTFacade::RegisterCallbackFunction(&CallbackA);
    ASSERT_NE(CUTTranscriptManager::Peek(), nullptr);
    EXPECT_EQ(CUTTranscriptManager::Peek()->GetCallbackFunction(), &CallbackA);
    ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    CUTFacade::RegisterCallbackFunction(&CallbackB);
    EXPECT_EQ(CUTTranscriptManager::Instance()->GetCallbackFunction(), &CallbackB);
    CUTFacade::RegisterCallbackFunction(nullptr);
    EXPECT_EQ(CUTTranscriptManager::Instance()->GetCallbackFunction(), nullptr);
}

TEST(ModuleHooks, LockTableFollowsLoadAndUnload)
{
    UTModuleAttach();
    EXPECT_EQ(UTCryptoLockCount(), CRYPTO_num_locks());
    EXPECT_GT(UTCryptoLockCount(), 0);
    UTModuleDetach();
    EXPECT_EQ(UTCryptoLockCount(), 0);
}

// ---- unloading the shared library while it is still started ----

namespace {

std::string TranscriptGuid(const std::string& folder)
{
    std::vector<std::string> files = TranscriptFiles(folder);
    if (files.size() != 1) return "<" + std::to_string(files.size()) + " files>";
    std::smatch m;
    const std::string xml = ReadTranscript(folder + "/" + files[0]);
    if (!std::regex_search(xml, m, std::regex("guid=\"([^\"]*)\""))) return "<no guid>";
    return m[1];
}

// Body of the child process: start the library through dlopen, describe
// the session, log it, then unload (mode "dlclose") or just exit (mode
// "exit") without CleanUp. A hang ends the child by SIGALRM, which fails
// the test.
int UnloadChild(const std::string& mode)
{
    alarm(60);
    void* library = dlopen(QUILLET_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::printf("dlopen failed: %s\n", dlerror());
        return 3;
    }
    using StatusFn = UTStatus (*)();
    using ProductFn = UTStatus (*)(const CUTProductInfo*, const CUTUserInfo*);
    using CreateFn = CUTProductInfo* (*)();
    auto init = reinterpret_cast<StatusFn>(dlsym(library, "_ZN9CUTFacade15InitUTComponentEv"));
    auto setProduct = reinterpret_cast<ProductFn>(
        dlsym(library, "_ZN9CUTFacade14SetProductInfoEPK14CUTProductInfoPK11CUTUserInfo"));
    auto logUsage = reinterpret_cast<StatusFn>(dlsym(library, "_ZN9CUTFacade12LogUsageDataEv"));
    auto create = reinterpret_cast<CreateFn>(dlsym(library, "_ZN14CUTProductInfo6CreateEv"));
    if (!init || !setProduct || !logUsage || !create) {
        std::printf("missing export\n");
        return 4;
    }
    CUTProductInfo* product = create();
    product->SetProductLineId(vorqSTRING{u"PL7", -1});
    product->SetReleaseId(vorqSTRING{u"R2", -1});
    product->SetReleaseType(vorqSTRING{u"F", -1});
    std::printf("init %d\n", static_cast<int>(init()));
    std::printf("product %d\n", static_cast<int>(setProduct(product, nullptr)));
    std::printf("log %d\n", static_cast<int>(logUsage()));
    product->Dispose();
    const std::string folder = TranscriptFolder(getenv("APPDATA"));
    std::printf("logged %s\n", TranscriptGuid(folder).c_str());
    std::fflush(stdout);
    if (mode == "dlclose") {
        if (dlclose(library) != 0) return 5;
        // A library with unique symbols would stay mapped after dlclose,
        // its teardown deferred to exit.
        void* still = dlopen(QUILLET_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
        std::printf("resident %d\n", still != nullptr ? 1 : 0);
        if (still != nullptr) dlclose(still);
        std::printf("unloaded %s\n", TranscriptGuid(folder).c_str());
        std::fflush(stdout);
        return 0;
    }
    std::exit(0);
}

std::string OutputValue(const std::string& out, const std::string& key)
{
    std::smatch m;
    if (std::regex_search(out, m, std::regex("(^|\n)" + key + " ([^\n]*)"))) return m[2];
    return "<no " + key + ">";
}

}  // namespace

TEST(ModuleHooks, UnloadWithoutCleanUpTearsTheLibraryDown)
{
    for (const std::string mode : {"dlclose", "exit"}) {
        SCOPED_TRACE(mode);
        DataFolders data;
        std::map<std::string, std::string> env = {{"APPDATA", data.appData()}, {"PROGRAMDATA", data.programData()}};
        // Once the library is unmapped, the leak checker of a sanitizer
        // build no longer sees the blocks its static objects still held at
        // unload and calls them leaked; the exit run stays checked.
        if (mode == "dlclose") env["LSAN_OPTIONS"] = "detect_leaks=0";
        ProcessResult r = RunProcess({"/proc/self/exe", "--unload-child", mode}, env);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(OutputValue(r.out, "init"), "100");
        EXPECT_EQ(OutputValue(r.out, "product"), "300");
        EXPECT_EQ(OutputValue(r.out, "log"), "200");
        const std::string logged = OutputValue(r.out, "logged");
        ASSERT_TRUE(IsGuidText(logged)) << r.out;

        // The teardown wrote the transcript a last time: a new document of
        // the same session, with the end time still unset.
        const std::string folder = TranscriptFolder(data.appData());
        const std::string last = TranscriptGuid(folder);
        EXPECT_TRUE(IsGuidText(last)) << last;
        EXPECT_NE(last, logged);
        if (mode == "dlclose") {
            // The library exports no STB_GNU_UNIQUE symbol, so dlclose
            // really unloads it and its teardown has run by then.
            EXPECT_EQ(OutputValue(r.out, "resident"), "0") << r.out;
            EXPECT_EQ(OutputValue(r.out, "unloaded"), last) << r.out;
        }
        ParsedTranscript t = ParseWithPython(ReadTranscript(folder + "/" + TranscriptFiles(folder)[0]));
        EXPECT_EQ(t.Text("transcript/usage_data/end_time"), "-1");
        EXPECT_NE(t.Text("transcript/usage_data/start_time"), "-1");
    }
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--unload-child") == 0) return UnloadChild(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
