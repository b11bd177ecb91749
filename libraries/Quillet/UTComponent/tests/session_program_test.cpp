// The quillet-session program run end to end in a private data folder.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "CUTFacade.h"
#include "EntryTestSupport.h"
#include "TestSupport.h"

using namespace uttest;

namespace {

struct SessionRun {
    ProcessResult result;
    std::map<std::string, std::string> lines;  // "InitUTComponent" -> "100"
};

SessionRun RunSession(const DataFolders& data, std::vector<std::string> args)
{
    args.insert(args.begin(), QUILLET_SESSION_PROGRAM);
    SessionRun run;
    run.result = RunProcess(args, {{"APPDATA", data.appData()}, {"PROGRAMDATA", data.programData()}});
    std::regex line("^([A-Za-z]+): (.*)$");
    size_t pos = 0;
    const std::string& out = run.result.out;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        std::smatch m;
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
    EXPECT_EQ(path, folder + "/" + t.nodes[0].Attribute("session") + ".utt");
    EXPECT_EQ(t.Find("transcript/header/tsrn_login")->Attribute("id"), "carol");
    EXPECT_EQ(t.Text("transcript/header/product/serial_num"), "SN-42");
    EXPECT_EQ(t.Text("transcript/header/product/license_product_release_id"), "LR");
    EXPECT_EQ(t.Text("transcript/header/country_code"), "FR");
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
    // No product line: the library refuses the description.
    SessionRun run = RunSession(data, {"--release", "R2"});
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
    const std::vector<Case> bad = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--release"}, "--release needs a value"},
        {{"--wait", "soon"}, "--wait takes"},
        {{"--wait", "-3"}, "--wait takes"},
    };
    for (const Case& c : bad) {
        SessionRun r = RunSession(data, c.args);
        EXPECT_EQ(r.result.exitCode, 2) << c.message;
        EXPECT_NE(r.result.err.find(c.message), std::string::npos) << r.result.err;
        EXPECT_TRUE(r.result.out.empty()) << c.message;
    }

    SessionRun help = RunSession(data, {"--help"});
    EXPECT_EQ(help.result.exitCode, 0);
    EXPECT_NE(help.result.out.find("usage: quillet-session"), std::string::npos);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
