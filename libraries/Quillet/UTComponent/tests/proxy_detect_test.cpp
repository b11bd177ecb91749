// Proxy discovery of the upload: automatic detection or the configuration
// script first, then the manual proxy, then the machine's default.

#include <gtest/gtest.h>

#include <chrono>

#include "CUTCommunicator.h"
#include "ProxyTestSupport.h"
#include "QuilletSettings.h"
#include "tsplatform/AutoProxy.h"

using namespace uttest;

namespace {

const char kUploadUrl[] = "https://127.0.0.1:1/UT/receiver.aspx";

// A script that answers 'forTestUrl' only for the configured test URL and
// host, so that the lookup is seen to use them.
std::string Script(const std::string& forTestUrl)
{
    return std::string("function FindProxyForURL(url, host) {\n") + "  if (url == '" +
           QUILLET_SETTING_PROXY_TEST_URL + "' && !isPlainHostName(host) && shExpMatch(url, '*' + host + '*'))\n" +
           "    return '" + forTestUrl + "';\n" + "  return 'PROXY wrong.url:1';\n}\n";
}

class ProxyDetect : public ::testing::Test {
protected:
    std::string WriteScript(const std::string& name, const std::string& body)
    {
        std::string path = world.Folder("scripts") + "/" + name;
        WriteTextFile(path, body);
        return "file://" + path;
    }

    bool Detect(std::string& proxy, const std::string& url = kUploadUrl)
    {
        CUTCommunicator communicator(url);
        return communicator.DetectProxy(proxy);
    }

    ProxyWorld world;
};

}  // namespace

TEST_F(ProxyDetect, SourcesInTheirOrder)
{
    const std::string proxyScript = WriteScript("proxy.pac", Script("PROXY pac.proxy:8080"));
    const std::string listScript = WriteScript("list.pac", Script("PROXY first.proxy:1; PROXY second.proxy:2; DIRECT"));
    const std::string directScript = WriteScript("direct.pac", Script("DIRECT"));
    const std::string throwingScript =
        WriteScript("throws.pac", "function FindProxyForURL(url, host) { throw new Error('broken'); }");
    const std::string garbageScript = WriteScript("garbage.pac", Script("the proxy, please"));
    const std::string noPortScript = WriteScript("noport.pac", Script("PROXY pac.proxy"));
    struct Case {
        const char* label;
        std::string settings;     // lines of [Internet Settings]
        std::string machine;      // machine default, empty for none
        const char* expected;     // null: no proxy
    };
    const Case cases[] = {
        {"nothing configured", "", "", nullptr},
        {"manual proxy", "ProxyEnable=1\nProxyServer=manual.proxy:3128\n", "", "manual.proxy:3128"},
        {"manual proxy switched off", "ProxyEnable=0\nProxyServer=manual.proxy:3128\n", "", nullptr},
        {"manual text without a colon is ignored", "ProxyEnable=1\nProxyServer=manual.proxy\n", "", nullptr},
        {"... and the default follows", "ProxyEnable=1\nProxyServer=manual.proxy\n", "machine.proxy:80",
         "machine.proxy:80"},
        {"the machine default", "", "machine.proxy:80", "machine.proxy:80"},
        {"the default needs no colon", "", "machine.proxy", "machine.proxy"},
        {"per protocol: the upload's scheme", "ProxyEnable=1\nProxyServer=http=h.proxy:1;https=s.proxy:2\n", "",
         "s.proxy:2"},
        {"per protocol: another scheme only", "ProxyEnable=1\nProxyServer=http=h.proxy:1;ftp=f.proxy:2\n",
         "machine.proxy:80", "machine.proxy:80"},
        {"script before manual", "AutoConfigURL=" + proxyScript + "\nProxyEnable=1\nProxyServer=manual.proxy:3128\n",
         "", "pac.proxy:8080"},
        {"script list: the first proxy", "AutoConfigURL=" + listScript + "\n", "", "first.proxy:1"},
        {"script DIRECT: manual", "AutoConfigURL=" + directScript + "\nProxyEnable=1\nProxyServer=manual.proxy:3128\n",
         "machine.proxy:80", "manual.proxy:3128"},
        {"script DIRECT: default", "AutoConfigURL=" + directScript + "\n", "machine.proxy:80", "machine.proxy:80"},
        {"script DIRECT: none", "AutoConfigURL=" + directScript + "\n", "", nullptr},
        {"throwing script: manual", "AutoConfigURL=" + throwingScript + "\nProxyEnable=1\nProxyServer=manual.proxy:3128\n",
         "", "manual.proxy:3128"},
        {"garbage answer: default", "AutoConfigURL=" + garbageScript + "\n", "machine.proxy:80", "machine.proxy:80"},
        {"script proxy without a colon: manual", "AutoConfigURL=" + noPortScript +
             "\nProxyEnable=1\nProxyServer=manual.proxy:3128\n", "", "manual.proxy:3128"},
        {"missing script: manual", "AutoConfigURL=file:///nonexistent/proxy.pac\nProxyEnable=1\nProxyServer=manual.proxy:3128\n",
         "", "manual.proxy:3128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        world.SetInternetSettings(c.settings);
        world.SetMachineProxy(c.machine);
        std::string proxy = "unchanged";
        bool found = Detect(proxy);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found);
            EXPECT_EQ("unchanged", proxy);
        } else {
            EXPECT_TRUE(found);
            EXPECT_EQ(c.expected, proxy);
        }
    }
}

TEST_F(ProxyDetect, PerProtocolTextFollowsTheUploadScheme)
{
    world.SetInternetSettings("ProxyEnable=1\nProxyServer=http=h.proxy:1;https=s.proxy:2\n");
    std::string proxy;
    ASSERT_TRUE(Detect(proxy, "http://127.0.0.1:1/UT/receiver.aspx"));
    EXPECT_EQ("h.proxy:1", proxy);
    ASSERT_TRUE(Detect(proxy, "HTTPS://127.0.0.1:1/UT/receiver.aspx"));
    EXPECT_EQ("s.proxy:2", proxy);
}

TEST_F(ProxyDetect, ProxyVariablesStandInForTheSettingsFile)
{
    ScopedEnv https("https_proxy", "http://user:secret@env.proxy:3128/");
    std::string proxy;
    ASSERT_TRUE(Detect(proxy));
    EXPECT_EQ("env.proxy:3128", proxy);
    // http_proxy alone does not serve an https upload.
    ScopedEnv noHttps("https_proxy", nullptr);
    ScopedEnv http("http_proxy", "http://env.proxy:3128/");
    EXPECT_FALSE(Detect(proxy));
}

TEST_F(ProxyDetect, AnUnreadableStoreMeansNoProxy)
{
    // The store path is a folder: the settings cannot be read, and the
    // machine default is not consulted either.
    boost::filesystem::create_directories(world.Folder("config") + "/Tessarin/InternetSettings.ini");
    world.SetMachineProxy("machine.proxy:80");
    std::string proxy;
    EXPECT_FALSE(Detect(proxy));
}

TEST_F(ProxyDetect, AScriptThatNeverReturnsFallsBackInTime)
{
    const std::string script = WriteScript("loop.pac", "function FindProxyForURL(url, host) { for (;;) {} }");
    world.SetInternetSettings("AutoConfigURL=" + script + "\nProxyEnable=1\nProxyServer=manual.proxy:3128\n");
    auto start = std::chrono::steady_clock::now();
    std::string proxy;
    ASSERT_TRUE(Detect(proxy));
    EXPECT_EQ("manual.proxy:3128", proxy);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(ProxyDetect, AutoDetectionUsesWpad)
{
    const std::string folder = world.Folder("wpad");
    WriteTextFile(folder + "/wpad.dat", Script("PROXY wpad.proxy:8080"));
    std::vector<std::string> candidates{"file://" + folder + "/absent.dat", "file://" + folder + "/wpad.dat"};
    tsplatform::SetWpadCandidatesForTesting(&candidates);
    world.SetInternetSettings("AutoDetect=1\nProxyEnable=1\nProxyServer=manual.proxy:3128\n");
    std::string proxy;
    ASSERT_TRUE(Detect(proxy));
    EXPECT_EQ("wpad.proxy:8080", proxy);

    // Nothing found by detection: the manual proxy.
    candidates.resize(1);
    tsplatform::SetWpadCandidatesForTesting(&candidates);
    ASSERT_TRUE(Detect(proxy));
    EXPECT_EQ("manual.proxy:3128", proxy);

    // A script URL takes the place of detection.
    const std::string script = WriteScript("proxy.pac", Script("PROXY pac.proxy:8080"));
    candidates.push_back("file://" + folder + "/wpad.dat");
    tsplatform::SetWpadCandidatesForTesting(&candidates);
    world.SetInternetSettings("AutoDetect=1\nAutoConfigURL=" + script + "\n");
    ASSERT_TRUE(Detect(proxy));
    EXPECT_EQ("pac.proxy:8080", proxy);
    tsplatform::SetWpadCandidatesForTesting(nullptr);
}

PROXY_TEST_MAIN()
