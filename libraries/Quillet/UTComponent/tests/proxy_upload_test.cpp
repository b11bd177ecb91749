// Uploads through a real proxy (tinyproxy; for a plain-HTTP 407 a small
// Python proxy that reads the refused request) to the local collection
// service:
// the manual proxy, basic credentials from the prompt and their reuse, a
// cancelled prompt, the direct round after an unreachable proxy, and
// automatic configuration.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "CUTCommunicator.h"
#include "CollectionService.h"
#include "ProxyTestSupport.h"
#include "QuilletSettings.h"

using namespace uttest;

namespace {

std::mutex gCallsLock;
std::vector<bool> gCalls;
void RecordCallback(bool open)
{
    std::lock_guard<std::mutex> guard(gCallsLock);
    gCalls.push_back(open);
}

class ProxyUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        gProxyUserPwd.clear();
        std::lock_guard<std::mutex> guard(gCallsLock);
        gCalls.clear();
    }
    void TearDown() override { gProxyUserPwd.clear(); }

    // The collection service over HTTPS (or plain HTTP) with its own CA.
    void StartService(bool plain = false)
    {
        const std::string certs = world.Folder("certs");
        if (!plain) MakeCertificates(certs);
        std::vector<std::string> extra;
        if (plain) extra.push_back("--plain");
        service.reset(new CollectionService(world.Folder("service"), certs, extra));
        caBundle.reset(new ScopedEnv("QUILLET_CA_BUNDLE", plain ? nullptr : service->CaFile().c_str()));
    }

    int32_t Upload(bool plain = false)
    {
        CUTCommunicator communicator(service->Url(plain ? "http" : "https"));
        std::u16string sessionId;
        return communicator.SendPayload(u"", sessionId);
    }

    void UseManualProxy(const std::string& server)
    {
        world.SetInternetSettings("ProxyEnable=1\nProxyServer=" + server + "\n");
    }

    ProxyWorld world;
    std::unique_ptr<CollectionService> service;
    std::unique_ptr<ScopedEnv> caBundle;
};

}  // namespace

TEST_F(ProxyUpload, AManualProxyCarriesTheUpload)
{
    StartService();
    TinyProxy proxy(world.Folder("proxy"));
    UseManualProxy(proxy.Address());
    EXPECT_EQ(0, Upload());
    EXPECT_EQ(1, service->RequestCount());
    EXPECT_EQ(1u, proxy.Tunnels(service->Port()));
    EXPECT_EQ(1u, world.LogCount("Proxy " + proxy.Address() + " is enabled!"));
    EXPECT_EQ(0, world.PromptRuns());
}

TEST_F(ProxyUpload, CredentialsFromThePromptAreSentAndReused)
{
    StartService();
    TinyProxy proxy(world.Folder("proxy"), "alice", "s3cret");
    UseManualProxy(proxy.Address());
    CUTTranscriptManager::Instance()->SetCallbackFunction(&RecordCallback);
    PromptAnswer answer("answer", "alice", "s3cret");

    EXPECT_EQ(0, Upload());
    EXPECT_EQ(1, world.PromptRuns());
    EXPECT_NE(std::string::npos, world.PromptInput(1).find("title=Connect to  " + proxy.Address() + "\n"));
    EXPECT_EQ(1u, world.LogCount("Need UserName/Password for Proxy!"));
    EXPECT_EQ(1u, world.LogCount(" UserName/Password for Proxy!") - world.LogCount("Need UserName/Password for Proxy!"));
    EXPECT_EQ("alice:s3cret", gProxyUserPwd);
    EXPECT_EQ(1, service->RequestCount());
    EXPECT_EQ(1u, proxy.Tunnels(service->Port()));
    {
        std::lock_guard<std::mutex> guard(gCallsLock);
        EXPECT_EQ((std::vector<bool>{true, false}), gCalls);
    }

    // Later uploads send them at once.
    EXPECT_EQ(0, Upload());
    EXPECT_EQ(0, Upload());
    EXPECT_EQ(1, world.PromptRuns());
    EXPECT_EQ(1u, world.LogCount("Need UserName/Password for Proxy!"));
    EXPECT_EQ(3, service->RequestCount());
    EXPECT_EQ(3u, proxy.Tunnels(service->Port()));
    EXPECT_EQ(std::string::npos, world.Log().find("s3cret"));
    for (const std::string& path : world.FilesHolding("alice:s3cret")) ADD_FAILURE() << path;
}

TEST_F(ProxyUpload, CredentialsInTheProxyTextAreUsedButNeverLoggedNorShown)
{
    StartService();
    TinyProxy proxy(world.Folder("proxy"), "alice", "S3cretPw");
    const std::string withPassword = "http://alice:S3cretPw@" + proxy.Address();
    for (bool machineDefault : {false, true}) {
        SCOPED_TRACE(machineDefault ? "machine default" : "user's settings");
        if (machineDefault) {
            UseManualProxy("");
            world.SetMachineProxy(withPassword);
        } else {
            UseManualProxy(withPassword);
        }
        size_t tunnels = proxy.Tunnels(service->Port());
        size_t lines = world.LogCount("Proxy http://" + proxy.Address() + " is enabled!");
        EXPECT_EQ(0, Upload());
        EXPECT_EQ(tunnels + 1, proxy.Tunnels(service->Port()));
        EXPECT_EQ(lines + 1, world.LogCount("Proxy http://" + proxy.Address() + " is enabled!"));
        EXPECT_EQ(0, world.PromptRuns());
    }

    // Refused credentials: the prompt names the proxy without them.
    HttpAuthProxy asking(world.Folder("asking"), "alice", "S3cretPw");
    StartService(true);
    world.SetInternetSettings("ProxyEnable=1\nProxyServer=http=http://alice:Wr0ngPw@" + asking.Address() + "\n");
    PromptAnswer answer("cancel");
    EXPECT_EQ(3, Upload(true));
    ASSERT_EQ(1, world.PromptRuns());
    EXPECT_NE(std::string::npos, world.PromptInput(1).find("title=Connect to  http://" + asking.Address() + "\n"));
    EXPECT_EQ(std::string::npos, world.PromptInput(1).find("Wr0ngPw"));
    EXPECT_EQ(std::string::npos, world.PromptContext(1).find("Wr0ngPw"));
    EXPECT_EQ(1u, world.LogCount("Proxy http://" + asking.Address() + " is enabled!"));
    EXPECT_EQ(std::string::npos, world.Log().find("S3cretPw"));
    EXPECT_EQ(std::string::npos, world.Log().find("Wr0ngPw"));
}

TEST_F(ProxyUpload, A407OnThePlainHttpResponseAlsoAsks)
{
    StartService(true);
    HttpAuthProxy proxy(world.Folder("proxy"), "alice", "s3cret");
    world.SetInternetSettings("ProxyEnable=1\nProxyServer=http=" + proxy.Address() + "\n");
    PromptAnswer answer("answer", "alice", "s3cret");
    EXPECT_EQ(0, Upload(true)) << world.Log();
    EXPECT_EQ(1, world.PromptRuns());
    EXPECT_EQ(1, service->RequestCount());
    EXPECT_EQ("407\nforwarded\n", proxy.Requests());
    EXPECT_EQ("alice:s3cret", gProxyUserPwd);
    EXPECT_EQ(0, Upload(true));
    EXPECT_EQ(1, world.PromptRuns());
    EXPECT_EQ("407\nforwarded\nforwarded\n", proxy.Requests());
}

TEST_F(ProxyUpload, ACancelledOrWrongEntryEndsWithTheRefusal)
{
    StartService();
    TinyProxy proxy(world.Folder("proxy"), "alice", "s3cret");
    UseManualProxy(proxy.Address());
    {
        PromptAnswer answer("cancel");
        EXPECT_EQ(3, Upload());
        EXPECT_EQ(1u, world.LogCount(" NO UserName/Password Input!"));
        EXPECT_TRUE(gProxyUserPwd.empty());
    }
    {
        // One prompt per round: a wrong entry is tried once and refused.
        PromptAnswer answer("answer", "alice", "wrong");
        EXPECT_EQ(3, Upload());
        EXPECT_EQ(2, world.PromptRuns());
        EXPECT_EQ("alice:wrong", gProxyUserPwd);
    }
    EXPECT_EQ(0, service->RequestCount());
    EXPECT_EQ(0u, proxy.Tunnels(service->Port()));
}

TEST_F(ProxyUpload, AnUnreachableProxyFallsBackToADirectRound)
{
    StartService();
    const std::string closed = "127.0.0.1:" + std::to_string(FreePort());
    UseManualProxy(closed);
    EXPECT_EQ(0, Upload());
    EXPECT_EQ(1, service->RequestCount());
    EXPECT_EQ(1u, world.LogCount("Proxy " + closed + " is enabled!"));

    // The direct round fails too: result 3.
    CUTCommunicator communicator("https://127.0.0.1:" + std::to_string(FreePort()) + "/UT/receiver.aspx");
    std::u16string sessionId;
    EXPECT_EQ(3, communicator.SendPayload(u"", sessionId));
    EXPECT_EQ(1, service->RequestCount());
}

TEST_F(ProxyUpload, AutomaticConfigurationAndAManualTextWithoutAColon)
{
    StartService();
    TinyProxy proxy(world.Folder("proxy"));
    const std::string scripts = world.Folder("scripts");
    auto script = [&](const std::string& name, const std::string& body) {
        WriteTextFile(scripts + "/" + name, body);
        return "file://" + scripts + "/" + name;
    };
    const std::string forTestUrl = std::string("function FindProxyForURL(url, host) {\n  if (url == '") +
                                   QUILLET_SETTING_PROXY_TEST_URL + "') return 'PROXY " + proxy.Address() +
                                   "; DIRECT';\n  return 'DIRECT';\n}\n";
    struct Case {
        const char* label;
        std::string settings;
        size_t tunnels;  // through the proxy, counted so far
    };
    const Case cases[] = {
        {"script answers PROXY", "AutoConfigURL=" + script("proxy.pac", forTestUrl) + "\n", 1},
        {"script answers DIRECT",
         "AutoConfigURL=" + script("direct.pac", "function FindProxyForURL(u, h) { return 'DIRECT'; }") + "\n", 1},
        {"throwing script: manual proxy",
         "AutoConfigURL=" + script("throws.pac", "function FindProxyForURL(u, h) { throw 'x'; }") +
             "\nProxyEnable=1\nProxyServer=" + proxy.Address() + "\n",
         2},
        {"manual text without a colon: direct", "ProxyEnable=1\nProxyServer=127.0.0.1\n", 2},
    };
    int uploads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        world.SetInternetSettings(c.settings);
        EXPECT_EQ(0, Upload());
        EXPECT_EQ(++uploads, service->RequestCount());
        EXPECT_EQ(c.tunnels, proxy.Tunnels(service->Port()));
    }
    EXPECT_EQ(2u, proxy.Requests());
}

PROXY_TEST_MAIN()
