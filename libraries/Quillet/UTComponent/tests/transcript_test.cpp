// Session transcripts as written to disk, read back by an independent XML
// parser.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>


#include "CMLSerializer.h"
#include "CUTConfigManager.h"
#include "CUTFacade.h"
#include "CUTTranscriptManager.h"
#include "ConfigTestHelpers.h"
#include "EntryTestSupport.h"
#include "QuilletSettings.h"
#include "TestSupport.h"
#include "UTLifecycle.h"
#include "UTSystemInfo.h"
#include "UTUtilities.h"

using namespace uttest;

namespace {

class Transcript : public ::testing::Test {
protected:
    void SetUp() override { ResetLibrary(); }
    void TearDown() override { ResetLibrary(); }

    void Start(const ProductFields& fields = ProductFields(), const char* login = "alice")
    {
        ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
        ProductPtr product = MakeProduct(fields);
        UserPtr user = login ? MakeUser(login) : UserPtr();
        ASSERT_EQ(CUTFacade::SetProductInfo(product.get(), user.get()), UT_PRODUCT_ACCEPTED);
        mSession = UTToUtf8(CUTConfigManager::Instance()->GetSessionId());
        mFolder = TranscriptFolder(mData.appData(), fields.productLine.value_or(""),
                                   fields.release.value_or(""));
    }

    std::string Path() const { return mFolder + "/" + mSession + ".utt"; }

    ParsedTranscript Parse()
    {
        EXPECT_EQ(TranscriptFiles(mFolder), std::vector<std::string>{mSession + ".utt"});
        ParsedTranscript t = ParseWithPython(ReadTranscript(Path()));
        EXPECT_EQ(t.error, "");
        return t;
    }

    DataFolders mData;
    std::string mSession;
    std::string mFolder;
};

std::vector<std::string> AttributeNames(const XmlNode* node)
{
    std::vector<std::string> names;
    if (node)
        for (const auto& a : node->attributes) names.push_back(a.first);
    return names;
}

std::string Utf8Of(bool (*query)(std::u16string&))
{
    std::u16string text;
    if (!query(text)) text.clear();
    return UTToUtf8(text);
}

std::string Utf8Of(void (*query)(std::u16string&))
{
    std::u16string text;
    query(text);
    return UTToUtf8(text);
}

}  // namespace

TEST_F(Transcript, CharactersThatXmlDoesNotAllowAreReplaced)
{
    // Control characters (but tab, line feed and carriage return) and
    // U+FFFF are no XML 1.0 characters, not even as references.
    ProductFields fields;
    fields.serial = "SN\x01-\x1f-\x7f-end";
    fields.language = "de\xef\xbf\xbf";
    Start(fields, "bob\x02\x1b");
    UserPtr user = MakeUser("carol\x07");
    ASSERT_EQ(CUTFacade::SetUserID(user.get()), UT_LOGIN_STORED);
    ASSERT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);

    const std::string xml = ReadTranscript(Path());
    EXPECT_EQ(xml.find("&#x"), std::string::npos) << xml;
    ParsedTranscript t = Parse();
    const std::string replacement = "\xef\xbf\xbd";
    EXPECT_EQ(t.Text("transcript/header/product/serial_num"), "SN" + replacement + "-" + replacement + "-\x7f-end");
    EXPECT_EQ(t.Text("transcript/header/product/language"), "de" + replacement);
    EXPECT_EQ(t.Find("transcript/header/tsrn_login")->Attribute("id"), "bob" + replacement + replacement);

    // The store that holds the login is read by the same strict reader.
    ParsedStore store = ParseStoreFile(PiUdPath(mData));
    ASSERT_TRUE(store.ok) << store.error;
    EXPECT_EQ(store.values["TessarinLogin"], std::optional<std::string>("carol" + replacement));
}

TEST_F(Transcript, DocumentHoldsEveryElementInOrder)
{
    ProductFields fields;
    fields.serial = "S\u00e9rie <7> & \"q\"";
    fields.language = "Fran\u00e7ais";
    fields.country = "\u65e5\u672c";
    fields.programType = "Trial";
    const int64_t before = std::time(nullptr);
    Start(fields, "zo\u00eb");
    ASSERT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
    const int64_t after = std::time(nullptr);

    const std::string xml = ReadTranscript(Path());
    // Printed form: declaration first, no byte-order mark, line feeds only.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n", 0), 0u) << xml.substr(0, 60);
    EXPECT_EQ(xml.find('\r'), std::string::npos);
    EXPECT_NE(xml.find("\n    <header>\n        <client "), std::string::npos) << xml;
    EXPECT_NE(xml.find("<name><![CDATA["), std::string::npos) << xml;
    // The file itself is the scrambled form.
    EXPECT_EQ(ReadFile(Path()).find("<transcript"), std::string::npos);

    ParsedTranscript t = Parse();
    ASSERT_FALSE(t.nodes.empty());
    EXPECT_EQ(t.nodes[0].path, "transcript");
    EXPECT_EQ(AttributeNames(t.Find("transcript")), (std::vector<std::string>{"guid", "session"}));
    EXPECT_TRUE(IsGuidText(t.nodes[0].Attribute("guid")));
    EXPECT_EQ(t.nodes[0].Attribute("session"), mSession);
    EXPECT_NE(t.nodes[0].Attribute("guid"), mSession);
    EXPECT_EQ(t.ChildrenOf("transcript"), (std::vector<std::string>{"header", "usage_data"}));
    EXPECT_EQ(t.ChildrenOf("transcript/header"),
              (std::vector<std::string>{"client", "nt_login", "tsrn_login", "domain", "machine_name", "product",
                                        "country_code", "gmt_offset", "runtime_locale_id", "os"}));
    EXPECT_EQ(t.ChildrenOf("transcript/header/product"),
              (std::vector<std::string>{"product_line_id", "release_id", "serial_num", "language", "release_type",
                                        "platform", "license_product_line_id", "license_product_release_id",
                                        "license_product_release_type", "program_type"}));
    EXPECT_EQ(t.ChildrenOf("transcript/header/os"),
              (std::vector<std::string>{"name", "platform", "locale_id", "service_pack", "hash_os_product_id",
                                        "hash_system_volume_serial", "hash_os_user_name"}));
    EXPECT_EQ(t.ChildrenOf("transcript/usage_data"), (std::vector<std::string>{"start_time", "end_time"}));

    const XmlNode* client = t.Find("transcript/header/client");
    EXPECT_EQ(AttributeNames(client), (std::vector<std::string>{"version", "mode", "lastSendTimestamp"}));
    EXPECT_EQ(client->Attribute("version"), QUILLET_SETTING_VERSION_TEXT);
    EXPECT_EQ(client->Attribute("mode"), "0");
    EXPECT_EQ(client->Attribute("lastSendTimestamp"), "-1");
    EXPECT_EQ(t.Text("transcript/header/nt_login"), Utf8Of(&GetUserNameText));
    EXPECT_EQ(t.Find("transcript/header/tsrn_login")->Attribute("id"), "zo\u00eb");
    EXPECT_EQ(t.Text("transcript/header/domain"), UTToUtf8(CUTConfigManager::Instance()->GetDomain()));
    EXPECT_EQ(t.Text("transcript/header/machine_name"), Utf8Of(&GetComputerNameText));

    EXPECT_EQ(t.Text("transcript/header/product/product_line_id"), "PL7");
    EXPECT_EQ(t.Text("transcript/header/product/release_id"), "R2");
    EXPECT_EQ(t.Text("transcript/header/product/serial_num"), "S\u00e9rie <7> & \"q\"");
    EXPECT_EQ(t.Text("transcript/header/product/language"), "Fran\u00e7ais");
    EXPECT_EQ(t.Text("transcript/header/product/release_type"), "F");
    EXPECT_EQ(t.Text("transcript/header/product/platform"), std::to_string(QUILLET_TEST_BUILD_BITS));
    EXPECT_EQ(t.Text("transcript/header/product/license_product_line_id"), "LPL7");
    EXPECT_EQ(t.Text("transcript/header/product/license_product_release_id"), "LR2");
    EXPECT_EQ(t.Text("transcript/header/product/license_product_release_type"), "F");
    EXPECT_EQ(t.Text("transcript/header/product/program_type"), "Trial");
    EXPECT_EQ(t.Text("transcript/header/country_code"), "\u65e5\u672c");
    EXPECT_EQ(t.Text("transcript/header/gmt_offset"), std::to_string(GetGmtOffset()));
    EXPECT_EQ(t.Text("transcript/header/runtime_locale_id"), "0");

    std::u16string osName, osLocale, osServicePack;
    CUTConfigManager::Instance()->GetOsInfo(osName, osLocale, osServicePack);
    EXPECT_EQ(t.Text("transcript/header/os/name"), UTToUtf8(osName));
    EXPECT_EQ(t.Text("transcript/header/os/platform"), "64");  // 64-bit kernels only
    EXPECT_EQ(t.Text("transcript/header/os/locale_id"), UTToUtf8(osLocale));
    EXPECT_EQ(t.Text("transcript/header/os/service_pack"), UTToUtf8(osServicePack));
    EXPECT_EQ(t.Text("transcript/header/os/hash_os_product_id"), Utf8Of(&HashProductId));
    EXPECT_EQ(t.Text("transcript/header/os/hash_system_volume_serial"), Utf8Of(&HashSystemVolumeSerial));
    EXPECT_EQ(t.Text("transcript/header/os/hash_os_user_name"), Utf8Of(&HashUserName));

    const int64_t start = std::stoll(t.Text("transcript/usage_data/start_time"));
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);
    EXPECT_EQ(t.Text("transcript/usage_data/end_time"), "-1");
    EXPECT_EQ(AttributeNames(t.Find("transcript/usage_data/end_time")), std::vector<std::string>{"isCrash"});
    EXPECT_EQ(t.Find("transcript/usage_data/end_time")->Attribute("isCrash"), "0");

    // The texts and attributes are UTF-8 on disk.
    EXPECT_NE(xml.find("Fran\u00e7ais"), std::string::npos);
    EXPECT_NE(xml.find("id=\"zo\u00eb\""), std::string::npos);
}

TEST_F(Transcript, EmptyLoginAndProgramTypeHaveTheirFallbacks)
{
    ProductFields fields;
    fields.programType = std::string();
    Start(fields, nullptr);
    ASSERT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
    ParsedTranscript t = Parse();
    EXPECT_EQ(t.Find("transcript/header/tsrn_login")->Attribute("id"), "NoValue");
    EXPECT_EQ(t.Text("transcript/header/product/program_type"), "-1");
}

TEST_F(Transcript, CrashReplacesTheFileWithANewDocumentOfTheSameSession)
{
    Start();
    ASSERT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
    ParsedTranscript first = Parse();
    const std::string firstGuid = first.nodes[0].Attribute("guid");

    const int64_t before = std::time(nullptr);
    ASSERT_EQ(CUTFacade::OnCrash(), UT_CRASH_RECORDED);
    ParsedTranscript second = Parse();
    ASSERT_FALSE(second.nodes.empty());
    EXPECT_TRUE(IsGuidText(second.nodes[0].Attribute("guid")));
    EXPECT_NE(second.nodes[0].Attribute("guid"), firstGuid);
    EXPECT_EQ(second.nodes[0].Attribute("session"), mSession);
    // One header and one usage record: nothing is carried over.
    EXPECT_EQ(second.ChildrenOf("transcript"), (std::vector<std::string>{"header", "usage_data"}));
    EXPECT_EQ(second.Text("transcript/usage_data/start_time"), first.Text("transcript/usage_data/start_time"));
    EXPECT_GE(std::stoll(second.Text("transcript/usage_data/end_time")), before);
    EXPECT_EQ(second.Find("transcript/usage_data/end_time")->Attribute("isCrash"), "1");
}

TEST_F(Transcript, CleanUpWritesTheEndTime)
{
    Start();
    ASSERT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
    const std::string logged = Parse().nodes[0].Attribute("guid");
    const int64_t before = std::time(nullptr);
    ASSERT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
    ParsedTranscript t = Parse();
    EXPECT_NE(t.nodes[0].Attribute("guid"), logged);
    EXPECT_GE(std::stoll(t.Text("transcript/usage_data/end_time")), before);
    EXPECT_EQ(t.Find("transcript/usage_data/end_time")->Attribute("isCrash"), "0");
}

TEST_F(Transcript, SessionWithoutStartTimeOrProductInformation)
{
    // A write before LogUsageData carries no start time.
    Start();
    ASSERT_TRUE(CUTTranscriptManager::Instance()->SerializeTranscript());
    EXPECT_EQ(Parse().Text("transcript/usage_data/start_time"), "-1");
    ResetLibrary();

    // Without product information nothing is ever written, the last write
    // at CleanUp included.
    ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
    EXPECT_EQ(CMLSerializer::Instance()->Serialize(), -1);
    EXPECT_FALSE(CUTTranscriptManager::Instance()->SerializeTranscript());
    const std::vector<std::string> before = ListDir(mData.appData() + "/Tessarin/QUILLET");
    ASSERT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
    EXPECT_EQ(ListDir(mData.appData() + "/Tessarin/QUILLET"), before);
}

TEST_F(Transcript, MissingFolderIsCreatedWithItsParents)
{
    Start();
    ASSERT_TRUE(PathExists(mFolder));
    const std::string product = ProductFolder(mData.appData(), "PL7", "R2");
    RunProcess({"/bin/rm", "-rf", product});
    ASSERT_FALSE(PathExists(product));
    ASSERT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
    EXPECT_EQ(Parse().nodes[0].Attribute("session"), mSession);
}

TEST_F(Transcript, FileThatCannotBeWrittenLeavesNoClearText)
{
    Start();
    ASSERT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
    // The folder turns into a plain file: no path below it can be opened.
    RunProcess({"/bin/rm", "-rf", mFolder});
    WriteFile(mFolder, "plain file");
    EXPECT_EQ(CUTFacade::OnCrash(), UT_ERR_CRASH_NOT_WRITTEN);
    EXPECT_EQ(ReadFile(mFolder), "plain file");
    // The next write after the folder is back works again.
    RunProcess({"/bin/rm", "-f", mFolder});
    EXPECT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
    EXPECT_EQ(Parse().Find("transcript/usage_data/end_time")->Attribute("isCrash"), "1");
}

TEST_F(Transcript, EveryWriteIsLoggedAtItsLevel)
{
    ASSERT_TRUE(CreateDirectoryTree(UTFromUtf8(mData.programData() + "/Tessarin/QUILLET").c_str()));
    WriteStoreFile(PiUiPath(mData),
                   StoreXml("PROD_IND_USER_IND", "<EnableLogging value=\"1\"/><LogLevel value=\"5\"/>"));
    // The log keeps its first configuration for the whole process: the
    // session runs in a child.
    auto session = [&] {
        ASSERT_EQ(CUTFacade::InitUTComponent(), UT_STARTED);
        const std::string logPath = UTToUtf8(CUTConfigManager::Instance()->GetLogFilePath());
        EXPECT_FALSE(CUTTranscriptManager::Instance()->SerializeTranscript());
        std::string log = ReadFile(logPath);
        EXPECT_EQ(CountLogLines(log, "Error", "Product Info is not initialized, will not serialize into "
                                           "transcript file!"), 1u) << log;
        // The last write when the transcript manager goes adds that line once.
        ASSERT_EQ(CUTFacade::CleanUp(), UT_CLEANED_UP);
        log = ReadFile(logPath);
        EXPECT_EQ(CountLogLines(log, "Error", "Product Info is not initialized, will not serialize into "
                                           "transcript file!"), 2u) << log;

        Start();
        ASSERT_EQ(CUTFacade::LogUsageData(), UT_USAGE_LOGGED);
        log = ReadFile(logPath);
        EXPECT_EQ(CountLogLines(log, "Devdbg", "CMLSerializer::Serialize"), 3u) << log;
        EXPECT_EQ(CountLogLines(log, "Info", "Serializing file " + Path()), 1u) << log;

        const size_t errors = CountLogLines(log, "Error", "Serialize Transcript File Error!!");
        RunProcess({"/bin/rm", "-rf", mFolder});
        WriteFile(mFolder, "plain file");
        EXPECT_EQ(CUTFacade::OnCrash(), UT_ERR_CRASH_NOT_WRITTEN);
        log = ReadFile(logPath);
        EXPECT_EQ(CountLogLines(log, "Devdbg", "We don't have Write Permission to the transcript file " +
                                                Path()), 1u) << log;
        EXPECT_EQ(CountLogLines(log, "Error", "Serialize Transcript File Error!!"), errors + 1) << log;
        RunProcess({"/bin/rm", "-f", mFolder});
        ResetLibrary();
    };
    EXPECT_EQ(RunInChild(session), 0);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
