#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CUTCommunicator.h"
#include "CUTConfigManager.h"
#include "CUTResponseData.h"
#include "CUTStringConverter.h"
#include "CollectionService.h"
#include "QuilletSettings.h"
#include "SendTestSupport.h"
#include "UTLifecycle.h"
#include "UTSystemInfo.h"

namespace {

using namespace uttest;
using Clock = std::chrono::steady_clock;

const std::string B = CUTCommunicator::kBoundary;

std::string Part(const std::string& name, const std::string& value)
{
    return "--" + B + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

std::string UserName()
{
    passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "";
}

std::string HostName()
{
    char name[256] = {0};
    gethostname(name, sizeof name - 1);
    std::string text = name;
    return text.substr(0, text.find('.'));
}

std::string Hash(void (*hash)(std::u16string&))
{
    std::u16string out;
    hash(out);
    return UTToUtf8(out);
}

// Certificates are made once per program; each test gets its own service.
class CommunicatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sCerts = new TempDir();
        MakeCertificates(sCerts->sub("good"));
        MakeCertificates(sCerts->sub("other"));
        MakeCertificates(sCerts->sub("wronghost"), "DNS:wrong-host.invalid");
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
        UTSetShuttingDown(false);
        CUTConfigManager* config = CUTConfigManager::Instance();
        config->InitProductInfo(MakeSendProduct(mProduct).get(), mUser.get());
        ASSERT_TRUE(config->IsProductInfoSet());
    }

    void TearDown() override
    {
        mService.reset();
        CUTConfigManager::Destroy();
        UTSetShuttingDown(false);
    }

    // One upload as a send pass makes it: status codes reset, transfer flag
    // raised before; the flag must be down again afterwards.
    int32_t Send(const std::string& url, const std::string& payload, std::u16string* session = nullptr)
    {
        gReqStatusCode = 0;
        gExtDepStatusCode = 0;
        CUTConfigManager::Instance()->SetTransferFlag(true);
        CUTCommunicator communicator(url);
        std::u16string id;
        int32_t result = communicator.SendPayload(UTFromUtf8(payload), id);
        EXPECT_FALSE(CUTConfigManager::Instance()->GetTransferFlag()) << "transfer flag left raised";
        if (session) *session = id;
        return result;
    }

    std::vector<std::pair<std::string, std::string>> ExpectedFields(const std::string& present)
    {
        tzset();
        return {{"TSRN_LOGIN", "alice@example.com"},
                {"PROD_LANG", "de_DE"},
                {"SERIAL_NUM", "SN-1"},
                {"VORQ_COUNTRY", "DE"},
                {"RELEASE_TYPE", "F"},
                {"PROD_LINE_ID", "PL9"},
                {"RELEASE_ID", "R5"},
                {"LIC_PROD_LINE_ID", "LPL9"},
                {"LIC_RELEASE_ID", "LR5"},
                {"LIC_RELEASE_TYPE", "F"},
                {"PROGRAM_TYPE", "Trial"},
                {"NT_LOGIN", UserName()},
                {"OS_LOCALE_ID", "1033"},
                {"GMT_OFFSET", std::to_string(-timezone / 60)},
                {"UT_COMP_VER", QUILLET_SETTING_VERSION_TEXT},
                {"CLIENT_MODE", "0"},
                {"MACHINE_NAME", HostName()},
                {"HIDDEN_PARAM_1", Hash(&HashUserName)},
                {"HIDDEN_PARAM_2", Hash(&HashProductId)},
                {"HIDDEN_PARAM_3", Hash(&HashSystemVolumeSerial)},
                {"PAYLOAD_PRESENT", present}};
    }

    // A deflated zip written by Python's zipfile, an independent writer.
    std::string MakeZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
        for (const auto& e : entries) {
            WriteFile(mWork.sub(e.first), e.second);
            script += "z.write(" + JsonText(mWork.sub(e.first)) + ", " + JsonText(e.first) + ")\n";
        }
        script += "z.close()\n";
        std::string path = mWork.sub(name);
        ProcessResult r = RunProcess({QUILLET_TEST_PYTHON, "-c", script, path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }

    static TempDir* sCerts;
    DataFolders mFolders;
    TempDir mWork;
    SendProduct mProduct;
    UserHandle mUser = MakeSendUser(u"alice@example.com");
    std::unique_ptr<ScopedEnv> mCa;
    std::unique_ptr<CollectionService> mService;
};

TempDir* CommunicatorTest::sCerts = nullptr;

TEST_F(CommunicatorTest, WithoutPayloadPostsTheTwentyOneFieldsByteForByte)
{
    LogWatch log;
    std::u16string session;
    ASSERT_EQ(Send(mService->Url(), mWork.sub("no-such.zip"), &session), 0);
    ASSERT_EQ(mService->RequestCount(), 1);
    ReceivedRequest r = mService->Request(1);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];
    auto expected = ExpectedFields("0");
    EXPECT_EQ(r.fields, expected);
    EXPECT_FALSE(r.hasPayload);

    std::string body;
    for (const auto& f : expected) body += Part(f.first, f.second);
    body += "--" + B + "--";
    EXPECT_EQ(mService->Body(1), body);

    EXPECT_EQ(UTToUtf8(session), "S-0001");
    EXPECT_TRUE(log.Has("Metric: Communication with Server Elapsed Time: S-0001, " + mService->Url() + ", "));
    EXPECT_TRUE(log.Has("\r\nPAYLOAD_PRESENT=0\r\n"));
}

TEST_F(CommunicatorTest, EmptyLoginAndProgramTypeAreSentAsNoValue)
{
    CUTConfigManager::Destroy();
    SendProduct product;
    product.programType = u"";
    UserHandle noLogin = MakeSendUser(u"");
    CUTConfigManager::Instance()->InitProductInfo(MakeSendProduct(product).get(), noLogin.get());
    ASSERT_EQ(Send(mService->Url(), ""), 0);
    ReceivedRequest r = mService->Request(1);
    EXPECT_EQ(r.Field("TSRN_LOGIN"), "NoValue");
    EXPECT_EQ(r.Field("PROGRAM_TYPE"), "NoValue");
}

TEST_F(CommunicatorTest, OneBytePayloadIsSentBetweenTheTwoLineEnds)
{
    std::string path = mWork.sub("one.zip");
    WriteFile(path, "Z");
    // The service refuses a payload that is not a zip; the bytes still tell.
    EXPECT_EQ(Send(mService->Url(), path), 3);
    std::string body = mService->Body(1);
    std::string tail = Part("PAYLOAD_PRESENT", "1") + "--" + B +
                       "\r\nContent-Disposition: form-data; name=\"UsageFile\"; filename=\"one.zip\"\r\n"
                       "Content-Type: application/x-zip-compressed\r\n\r\nZ\r\n--" + B + "--";
    ASSERT_GE(body.size(), tail.size());
    EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
    ReceivedRequest r = mService->Request(1);
    EXPECT_EQ(r.Field("PAYLOAD_PRESENT"), "1");
    EXPECT_TRUE(r.hasPayload);
    EXPECT_EQ(r.payloadSize, 1);
}

TEST_F(CommunicatorTest, ZipPayloadArrivesReadableWithItsEntries)
{
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    std::string zip = MakeZip("{6A1F0000-0000-4000-8000-000000000001}.zip",
                              {{"first.utt", "transcript one"}, {"second.utt", big}});
    ASSERT_EQ(Send(mService->Url(), zip), 0);
    ReceivedRequest r = mService->Request(1);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];
    EXPECT_EQ(r.fields, ExpectedFields("1"));
    ASSERT_TRUE(r.hasPayload);
    EXPECT_EQ(r.payloadName, "{6A1F0000-0000-4000-8000-000000000001}.zip");
    EXPECT_TRUE(r.zipOk);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].name, "first.utt");
    EXPECT_EQ(r.entries[1].size, 300000);
    EXPECT_EQ(ReadFile(r.folder + "/payload.zip"), ReadFile(zip));
}

TEST_F(CommunicatorTest, EveryRowOfTheReplyTable)
{
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    struct Row {
        const char* name;
        std::string body;
        int32_t result;
        int32_t status;
        bool stored;
    };
    const std::vector<Row> rows = {
        {"accepted", Frame("199"), 0, 199, true},
        {"empty body", "", 6, 0, false},
        {"plain HTML", "<html><body>Service</body></html>", 7, 0, false},
        {"only status 189", decl + "<R><REQ_STATUS_CODE>189</REQ_STATUS_CODE></R>", 0, 199, true},
        {"rejected 190", Frame("190"), 0, 199, true},
        {"parameters -100", Frame("-100"), 0, 199, true},
        {"restarting 120", Frame("120"), 9, 120, false},
        {"other status", Frame("500"), 8, 500, false},
        {"status missing", decl + "<R><REQ_SESSION_ID>x</REQ_SESSION_ID></R>", 10, 0, false},
        {"status empty", Frame(""), 10, 0, false},
        {"status not a number", Frame("abc"), 8, 0, false},
        {"number then text", Frame("  199 OK"), 0, 199, true},
        {"nested status", decl + "<R><X><REQ_STATUS_CODE>199</REQ_STATUS_CODE></X></R>", 10, 0, false},
        {"second declaration", Frame("120") + "\n" + Frame("199"), 9, 120, false},
        {"text before the frame", "HTTP/1.1 noise\r\n\r\n" + Frame("199"), 0, 199, true},
        {"declaration without root", decl, 7, 0, false},
    };
    CUTConfigManager* config = CUTConfigManager::Instance();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        config->SetLastSendTimestamp(-1, true);
        mService->SetReply(Reply(200, row.body));
        int64_t before = static_cast<int64_t>(std::time(nullptr));
        EXPECT_EQ(Send(mService->Url(), ""), row.result);
        EXPECT_EQ(gReqStatusCode, row.status);
        int64_t stamp = config->GetLastSendTimestamp(true);
        if (row.stored) {
            EXPECT_GE(stamp, before);
            EXPECT_LE(stamp, before + 5);
        } else {
            EXPECT_EQ(stamp, -1);
        }
    }
    EXPECT_EQ(mService->RequestCount(), static_cast<int>(rows.size()));
}

TEST_F(CommunicatorTest, HttpErrorFailsWithoutParsingTheBody)
{
    LogWatch log;
    CUTConfigManager::Instance()->SetLastSendTimestamp(-1, true);
    mService->SetReply(Reply(500, Frame("199")));
    EXPECT_EQ(Send(mService->Url(), ""), 3);
    EXPECT_EQ(gReqStatusCode, 0);
    EXPECT_EQ(CUTConfigManager::Instance()->GetLastSendTimestamp(true), -1);
    EXPECT_TRUE(log.Has("HTTP status 500, Error!!"));
    EXPECT_FALSE(log.Has("Response:"));
    EXPECT_FALSE(log.Has("Metric:"));
}

TEST_F(CommunicatorTest, UnreachableServiceFails)
{
    LogWatch log;
    std::string url = "https://127.0.0.1:" + std::to_string(FreePort()) + "/UT/receiver.aspx";
    EXPECT_EQ(Send(url, ""), 3);
    EXPECT_TRUE(log.Has("HTTP Send Error! "));
    EXPECT_TRUE(log.Has("Initial handshake failed due to "));
    EXPECT_TRUE(log.Has("Metric: Communication with Server Elapsed Time: N/A, " + url));
}

TEST_F(CommunicatorTest, InvalidHostsAreNeverLookedUpNorSentToAProxy)
{
    // A listening socket stands in for the user's proxy: an upload to a
    // ".invalid" host must fail without anything reaching it.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::string proxy = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    TempDir config;
    ScopedEnv noSettingsFile("XDG_CONFIG_HOME", config.path().c_str());
    ScopedEnv httpsProxy("https_proxy", proxy.c_str());
    ScopedEnv httpProxy("http_proxy", proxy.c_str());

    for (const std::string url : {"https://usage.quillet.invalid/UT/receiver.aspx",
                                  "https://Collector.Example.INVALID./UT/receiver.aspx"}) {
        LogWatch log;
        EXPECT_EQ(Send(url, ""), 3) << url;
        EXPECT_TRUE(log.Has("Initial handshake failed due to Could not resolve host: ")) << url;
        EXPECT_TRUE(log.Has("Metric: Communication with Server Elapsed Time: N/A, " + url)) << url;
    }
    pollfd pending{listener, POLLIN, 0};
    EXPECT_EQ(poll(&pending, 1, 200), 0) << "a connection reached the proxy";
    close(listener);
}

TEST_F(CommunicatorTest, TimeOutGivesTwo)
{
    SetSetting(u"CommunicationTimeOut", u"1000");
    mService->SetReply(Reply(200, Frame("199"), 5.0));
    LogWatch log;
    auto start = Clock::now();
    EXPECT_EQ(Send(mService->Url(), ""), 2);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 4.0);
    EXPECT_TRUE(log.Has("Metric: Communication with Server Timed Out: N/A, "));
    EXPECT_EQ(gReqStatusCode, 0);
}

TEST_F(CommunicatorTest, TimeOutIsCountedInMilliseconds)
{
    SetSetting(u"CommunicationTimeOut", u"500");
    mService->SetReply(Reply(200, Frame("199"), 3.0));
    auto start = Clock::now();
    EXPECT_EQ(Send(mService->Url(), ""), 2);
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(elapsed, 0.4);
    EXPECT_LT(elapsed, 2.0) << "a time-out below a second did not end the transfer";
}

// Peak resident memory of this process since the last reset.
long PeakKilobytes()
{
    std::string status = ReadFile("/proc/self/status");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

void ResetPeak() { WriteFile("/proc/self/clear_refs", "5"); }

TEST_F(CommunicatorTest, HostileRepliesAreBadRepliesWithoutHarm)
{
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    std::string deep = decl + "<R><REQ_STATUS_CODE>199</REQ_STATUS_CODE>";
    for (int i = 0; i < 40000; ++i) deep += "<a>";
    std::string nested = decl + "<R><REQ_STATUS_CODE>199</REQ_STATUS_CODE><X>";
    for (int i = 0; i < 30; ++i) nested += "<a>";
    for (int i = 0; i < 30; ++i) nested += "</a>";
    nested += "</X></R>";
    // A session id of its own, so that the reply is as long as the text sent.
    std::string frame = Frame("199");
    frame.replace(frame.find("{session}"), 9, "S-fixed");
    const long long limit = static_cast<long long>(CUTCommunicator::kMaxReplyBytes);
    struct Row {
        const char* name;
        std::string reply;
        int32_t result;
        const char* logged;
    };
    const std::vector<Row> rows = {
        {"40000 nested elements", Reply(200, deep), 7, "Response nested deeper than 32 elements!"},
        {"32 levels are read", Reply(200, nested), 0, nullptr},
        {"exactly 1 MiB", Reply(200, frame, 0.0, limit - static_cast<long long>(frame.size())), 0, "Response:"},
        {"one byte over 1 MiB", Reply(200, frame, 0.0, limit + 1 - static_cast<long long>(frame.size())), 7,
         "Response Data longer than 1048576 bytes, not read!"},
        {"over 1 MiB with HTTP 500", Reply(500, frame, 0.0, 2 * limit), 3, "HTTP status 500, Error!!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogWatch log;
        mService->SetReply(row.reply);
        EXPECT_EQ(Send(mService->Url(), ""), row.result);
        if (row.logged != nullptr) {
            EXPECT_TRUE(log.Has(row.logged));
        }
        if (row.result == 7) {
            EXPECT_TRUE(log.Has("Metric: Communication with Server Elapsed Time: "));
        }
    }

    // 200 MB: the transfer ends once the limit is passed, and no more than
    // that is ever held.
    mService->SetReply(Reply(200, frame, 0.0, 200LL * 1024 * 1024));
    ResetPeak();
    long before = PeakKilobytes();
    ASSERT_GT(before, 0);
    auto start = Clock::now();
    EXPECT_EQ(Send(mService->Url(), ""), 7);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10.0);
    EXPECT_LT(PeakKilobytes() - before, 16 * 1024) << "the reply was held in memory";
    EXPECT_TRUE(WaitUntil([&] { return mService->Log().find("reply cut off after") != std::string::npos; }))
        << "the whole reply was read";
}

TEST_F(CommunicatorTest, CertificateThatDoesNotVerifyIsRefused)
{
    struct Case {
        const char* name;
        std::string certs;
        std::string bundle;
    };
    const std::vector<Case> cases = {
        {"unknown CA", sCerts->sub("good"), sCerts->sub("other/ca.pem")},
        {"wrong host name", sCerts->sub("wronghost"), sCerts->sub("wronghost/ca.pem")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        CollectionService service(folder.path(), c.certs);
        ScopedEnv bundle("QUILLET_CA_BUNDLE", c.bundle.c_str());
        LogWatch log;
        EXPECT_EQ(Send(service.Url(), ""), 3);
        EXPECT_TRUE(log.Has("Initial handshake failed due to "));
        EXPECT_EQ(service.RequestCount(), 0) << "a request reached an unverified peer";
    }
    // The same service is accepted once its own CA is trusted.
    EXPECT_EQ(Send(mService->Url(), ""), 0);
}

TEST_F(CommunicatorTest, SchemeIsComparedWithoutRegardToCase)
{
    std::string url = mService->Url();
    url.replace(0, 5, "HTTPS");
    EXPECT_EQ(Send(url, ""), 0);
    EXPECT_EQ(mService->RequestCount(), 1);
}

TEST_F(CommunicatorTest, ShutdownDuringASlowUploadStopsWithinALoopTurn)
{
    mService->SetReply(Reply(200, Frame("199"), 20.0));
    LogWatch log;
    std::atomic<int32_t> result{-99};
    std::thread sender([&] { result = Send(mService->Url(), ""); });
    ASSERT_TRUE(mService->WaitForRequest(1));
    auto raised = Clock::now();
    UTSetShuttingDown(true);
    sender.join();
    double stopped = std::chrono::duration<double>(Clock::now() - raised).count();
    EXPECT_EQ(result.load(), 3);
    EXPECT_LT(stopped, 2.0) << "the transfer went on after the shutdown";
    EXPECT_TRUE(log.Has("Payload transmission stopped"));
    EXPECT_TRUE(log.Has("Metric: Communication with Server Elapsed Time: N/A, "));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new uttest::SendTestEnvironment());
    return RUN_ALL_TESTS();
}
