// The quillet-session program run end to end in a private data folder.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "CUTConfigManager.h"
#include "CUTFacade.h"
#include "CUTStaticConfig.h"
#include "CUTStringConverter.h"
#include "CUTTranscriptManager.h"
#include "CollectionService.h"
#include "EntryTestSupport.h"
#include "HeldSession.h"
#include "TestSupport.h"

using namespace uttest;

namespace {

// One run of the program: its raw result and the printed "label: value" lines by label. Looking up
// an absent label with [] gives an empty value and adds the label, so a test of absence uses
// count().
struct SessionRun {
    ProcessResult result;
    std::map<std::string, std::string> lines;  // "InitUTComponent" -> "100"
};

// Runs quillet-session with args and splits its standard output into labelled lines; the
// environment pairs point the program at the folders of data. A label printed twice keeps its last
// value.
SessionRun RunSession(const DataFolders& data, std::vector<std::string> args)
{
    args.insert(args.begin(), QUILLET_SESSION_PROGRAM);
    SessionRun run;
    run.result = RunProcess(args, {{"APPDATA", data.appData()}, {"PROGRAMDATA", data.programData()}});
    // A label is letters up to the first colon, so a value may hold colons itself; other lines are
    // left out of the map.
    std::regex line("^([A-Za-z]+): (.*)$");
    size_t pos = 0;
    const std::string& out = run.result.out;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        std::smatch m;
        // The match keeps iterators into text, so it needs a named string that lives until the
        // groups are copied.
        const std::string text = out.substr(pos, end - pos);
        if (std::regex_match(text, m, line)) run.lines[m[1]] = m[2];
        pos = end + 1;
    }
    return run;
}

const std::vector<std::string> kProduct = {
    "--product-line", "PL7", "--release", "R2", "--release-type", "F", "--serial", "SN-42",
    "--country", "FR", "--language", "fr", "--license-product-line", "LPL", "--license-release", "LR",
    "--license-release-type", "F", "--program-type", "Trial",
};

}  // namespace

TEST(SessionProgram, RunsOneSessionAndPrintsItsTranscript)
{
    DataFolders data;
    std::vector<std::string> args = kProduct;
    args.insert(args.end(), {"--user", "carol", "--crash", "--wait", "1"});
    SessionRun run = RunSession(data, args);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
    EXPECT_EQ(run.lines["InitUTComponent"], "100");
    EXPECT_EQ(run.lines["SetUserID"], "600");
    EXPECT_EQ(run.lines["SetProductInfo"], "300");
    EXPECT_EQ(run.lines["LogUsageData"], "200");
    EXPECT_EQ(run.lines["OnCrash"], "400");
    EXPECT_EQ(run.lines["CleanUp"], "500");

    const std::string path = run.lines["transcript"];
    const std::string folder = TranscriptFolder(data.appData());
    ASSERT_EQ(path.rfind(folder + "/", 0), 0u) << path;
    ASSERT_TRUE(PathExists(path));
    ParsedTranscript t = ParseWithPython(ReadTranscript(path));
    ASSERT_EQ(t.error, "");
    // The file carries the name of the session attribute of the first node.
    EXPECT_EQ(path, folder + "/" + t.nodes[0].Attribute("session") + ".utt");
    EXPECT_EQ(t.Find("transcript/header/tsrn_login")->Attribute("id"), "carol");
    EXPECT_EQ(t.Text("transcript/header/product/serial_num"), "SN-42");
    EXPECT_EQ(t.Text("transcript/header/product/license_product_release_id"), "LR");
    EXPECT_EQ(t.Text("transcript/header/country_code"), "FR");
    // The library's own bit width (32 in the x86 build) and the system's: the
    // test machines run 64-bit kernels.
    EXPECT_EQ(t.Text("transcript/header/product/platform"), std::to_string(QUILLET_TEST_BUILD_BITS));
    EXPECT_EQ(t.Text("transcript/header/os/platform"), "64");
    EXPECT_EQ(t.Find("transcript/usage_data/end_time")->Attribute("isCrash"), "1");
    // The wait lies between the crash and the end written by CleanUp.
    EXPECT_GE(std::stoll(t.Text("transcript/usage_data/end_time")),
              std::stoll(t.Text("transcript/usage_data/start_time")) + 1);

    // The login stored by that process is read back from disk, here before
    // any start.
    EXPECT_EQ(RecordUtf8(CUTFacade::GetUserID()), "carol");

    // A second session keeps the stored login and adds its own transcript.
    SessionRun second = RunSession(data, kProduct);
    ASSERT_EQ(second.result.exitCode, 0) << second.result.out << second.result.err;
    // Without --user and --crash the program leaves those lines out instead of printing a failure.
    EXPECT_EQ(second.lines.count("SetUserID"), 0u);
    EXPECT_EQ(second.lines.count("OnCrash"), 0u);
    EXPECT_NE(second.lines["transcript"], path);
    EXPECT_EQ(TranscriptFiles(folder).size(), 2u);
    ParsedTranscript t2 = ParseWithPython(ReadTranscript(second.lines["transcript"]));
    EXPECT_EQ(t2.Find("transcript/header/tsrn_login")->Attribute("id"), "carol");
}

TEST(SessionProgram, ReportsFailedStepsAndBadArguments)
{
    DataFolders data;
    // A product line that names no single folder: the library refuses the
    // description.
    SessionRun run = RunSession(data, {"--product-line", "PL/7", "--release", "R2"});
    // A refused step gives exit code 1, and the program still goes on to CleanUp: with no product
    // accepted, LogUsageData fails with the same -1001 and no transcript is reported.
    EXPECT_EQ(run.result.exitCode, 1) << run.result.out << run.result.err;
    EXPECT_EQ(run.lines["InitUTComponent"], "100");
    EXPECT_EQ(run.lines["SetProductInfo"], "-1001");
    EXPECT_EQ(run.lines["LogUsageData"], "-1001");
    EXPECT_EQ(run.lines["CleanUp"], "500");
    EXPECT_EQ(run.lines["transcript"], "none");

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The last three rows give no product line either, yet the message is about the value: option
    // values are checked before the presence of required options.
    const std::vector<Case> bad = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--release", "R2"}, "--product-line is required"},
        {{"--product-line", "PL7", "--user", "x"}, "--release is required"},
        {{"--release"}, "--release needs a value"},
        {{"--wait", "soon"}, "--wait takes"},
        {{"--wait", "-3"}, "--wait takes"},
    };
    for (const Case& c : bad) {
        SessionRun r = RunSession(data, c.args);
        // Bad arguments end with 2 before any step prints, which sets them apart from a failed
        // step's 1.
        EXPECT_EQ(r.result.exitCode, 2) << c.message;
        EXPECT_NE(r.result.err.find(c.message), std::string::npos) << r.result.err;
        EXPECT_TRUE(r.result.out.empty()) << c.message;
    }

    SessionRun help = RunSession(data, {"--help"});
    EXPECT_EQ(help.result.exitCode, 0);
    EXPECT_NE(help.result.out.find("usage: quillet-session"), std::string::npos);
}

namespace {

// Child: one send pass that delivers whatever transcripts are on disk.
int DeliveringChild(const std::string& host)
{
    // The exit codes tell the parent what failed: 2 for the start, 3 for the pass.
    if (CUTFacade::InitUTComponent() != UT_STARTED) return 2;
    CUTConfigManager* config = CUTConfigManager::Instance();
    for (const auto& setting : std::map<std::u16string, std::u16string>{
             {u"ReceivingHost", UTFromUtf8(host)}, {u"CommunicationCheckTime", u"3600000"},
             {u"CommunicationRetryWaitTime", u"3600000"}})
        config->GetStaticConfig()->SetString(setting.first, setting.second, true);
    // A product of its own, whose transcript this process writes at CleanUp.
    ProductFields fields;
    // Another product line than the PL7 of the session, so the transcript written at CleanUp stays
    // out of the folder that the parent expects to be empty.
    fields.productLine = std::string("PX");
    ProductPtr product = MakeProduct(fields);
    config->InitProductInfo(product.get(), nullptr);
    // A new manager's first pass is always due.
    const int32_t result = CUTTranscriptManager::Instance()->process();
    CUTFacade::CleanUp();
    return result == 0 ? 0 : 3;
}

// Whether the file is a complete transcript written after the session ended.
bool IsFinalTranscript(const std::string& path)
{
    // The watcher may look while the session is still working, so the file can be absent, half
    // written or from before the end. The declaration shows a readable start, the closing tag a
    // whole text, and an end_time of -1 without a crash an end not yet written.
    if (!PathExists(path)) return false;
    const std::string xml = Unscramble(ReadFile(path));
    return xml.rfind("<?xml", 0) == 0 && xml.find("</transcript>") != std::string::npos &&
           xml.find("<end_time isCrash=\"0\">-1<") == std::string::npos;
}

}  // namespace

TEST(SessionProgram, ATranscriptThatAnotherProcessDeliveredIsNoFailure)
{
    DataFolders data;
    TempDir work;
    MakeCertificates(work.sub("certs"));
    CollectionService service(work.path(), work.sub("certs"));
    ScopedEnv ca("QUILLET_CA_BUNDLE", service.CaFile().c_str());
    const std::string folder = TranscriptFolder(data.appData());
    // The folder has to exist before it can be watched, and the watch has to stand before the
    // session starts, or its writes could be missed.
    ASSERT_EQ(RunProcess({"/bin/mkdir", "-p", folder}).exitCode, 0);

    // The session is held right after CleanUp's last write, at its status
    // line, another process's pass delivers that transcript, and the session
    // goes on.
    const int watch = WatchFolder(folder);
    ASSERT_GE(watch, 0);
    std::vector<std::string> args = {QUILLET_SESSION_PROGRAM};
    args.insert(args.end(), kProduct.begin(), kProduct.end());
    const std::string first = "InitUTComponent: 100\nSetProductInfo: 300\nLogUsageData: 200\n";
    HeldSession session(args, first);
    ASSERT_TRUE(session.Started());
    const bool final = session.WaitForFile(watch, folder, IsFinalTranscript);
    close(watch);
    // Does not return on failure: Finish() below has to run in either case to let the held session
    // go on and end.
    EXPECT_TRUE(final) << "the session wrote no final transcript";
    if (final) {
        // /proc/self/exe is this test program; main() hands the option to DeliveringChild().
        ProcessResult pass = RunProcess({"/proc/self/exe", "--delivering-child", service.Host()});
        EXPECT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    }
    int exitCode = -1;
    const std::string printed = session.Finish(&exitCode);
    EXPECT_EQ(exitCode, 0) << printed;
    // The session found its transcript gone after CleanUp and reports that as delivered, with exit
    // code 0.
    EXPECT_EQ(printed, first + "CleanUp: 500\ntranscript: delivered (a send pass has already taken it)\n");
    EXPECT_TRUE(TranscriptFiles(folder).empty());
    // An empty folder alone could also mean a deleted file; the request shows that something was
    // sent.
    EXPECT_GE(service.RequestCount(), 1);
}

int main(int argc, char** argv)
{
    // Comes before Google Test so that the child does its one pass and runs no tests.
    if (argc == 3 && std::string(argv[1]) == "--delivering-child") return DeliveringChild(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
