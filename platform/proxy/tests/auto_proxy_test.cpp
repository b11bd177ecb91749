#include "tsplatform/AutoProxy.h"

#include <gtest/gtest.h>

#include "ProxyTestServers.h"

using namespace tsplatform;
using proxytest::ScriptServer;
using proxytest::TempFolder;
using proxytest::WriteText;

namespace {

const char kTestUrl[] = "http://www.tessarin.invalid/";

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class AutoProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteText(folder.sub("proxy.pac"),
                  "function FindProxyForURL(url, host) {\n"
                  "  if (dnsDomainIs(host, '.tessarin.invalid')) return 'PROXY 127.0.0.1:3128; DIRECT';\n"
                  "  return 'DIRECT';\n}\n");
        WriteText(folder.sub("direct.pac"), "function FindProxyForURL(url, host) { return 'DIRECT'; }\n");
        WriteText(folder.sub("throws.pac"), "function FindProxyForURL(url, host) { throw 'broken'; }\n");
        WriteText(folder.sub("garbage.pac"), "function FindProxyForURL(url, host) { return 'maybe'; }\n");
        ASSERT_TRUE(session.Open());
    }

    bool Lookup(const std::string& scriptUrl, ProxyForUrl& out, const std::string& url = kTestUrl)
    {
        AutoProxyOptions options;
        options.configUrl = Wide(scriptUrl);
        options.autoLogonIfChallenged = true;
        return session.GetProxyForUrl(Wide(url), options, out);
    }

    TempFolder folder;
    AutoProxySession session;
};

}  // namespace

TEST_F(AutoProxyTest, ScriptOverHttpAnswersForTheUrl)
{
    ScriptServer server(folder.path());
    ProxyForUrl out;
    ASSERT_TRUE(Lookup(server.url("proxy.pac"), out)) << session.LastErrorText();
    EXPECT_EQ(kProxyAccessNamedProxy, out.accessType);
    EXPECT_EQ("127.0.0.1:3128", Narrow(out.proxy));

    ASSERT_TRUE(Lookup(server.url("proxy.pac"), out, "https://other.example/"));
    EXPECT_EQ(kProxyAccessNoProxy, out.accessType);
    EXPECT_TRUE(out.proxy.empty());

    ASSERT_TRUE(Lookup(server.url("direct.pac"), out));
    EXPECT_EQ(kProxyAccessNoProxy, out.accessType);
}

TEST_F(AutoProxyTest, ScriptFromAFileUrl)
{
    ProxyForUrl out;
    ASSERT_TRUE(Lookup("file://" + folder.sub("proxy.pac"), out)) << session.LastErrorText();
    EXPECT_EQ("127.0.0.1:3128", Narrow(out.proxy));
    EXPECT_FALSE(Lookup("file://" + folder.sub("none.pac"), out));
    EXPECT_EQ(kAutoProxyUnableToDownloadScript, session.LastError());
}

TEST_F(AutoProxyTest, ScriptOverHttpsIsVerified)
{
    ASSERT_TRUE(proxytest::MakeCertificates(folder.path()));
    ScriptServer server(folder.path(), folder.sub("server.pem"), folder.sub("server.key"));
    std::string script, error;
    EXPECT_TRUE(FetchProxyScript(server.url("proxy.pac", true), folder.sub("ca.pem"), false, script, error))
        << error;
    EXPECT_NE(std::string::npos, script.find("FindProxyForURL"));

    // The system's trust does not know the test CA.
    script.clear();
    EXPECT_FALSE(FetchProxyScript(server.url("proxy.pac", true), "", false, script, error));
    EXPECT_TRUE(script.empty());
}

TEST_F(AutoProxyTest, FetchRefusals)
{
    ScriptServer server(folder.path());
    WriteText(folder.sub("tofile.redirect"), "file://" + folder.sub("proxy.pac"));
    WriteText(folder.sub("tohttp.redirect"), server.url("direct.pac"));
    WriteText(folder.sub("big.pac"), std::string(1024 * 1024 + 1, ' '));
    std::string script, error;
    EXPECT_TRUE(FetchProxyScript(server.url("tohttp.redirect"), "", false, script, error)) << error;
    EXPECT_NE(std::string::npos, script.find("DIRECT"));
    for (const std::string& url : {server.url("missing.pac"), server.url("tofile.redirect"),
                                   server.url("big.pac"), std::string("ftp://127.0.0.1/x.pac"),
                                   std::string("gopher://127.0.0.1/x")}) {
        script.clear();
        EXPECT_FALSE(FetchProxyScript(url, "", false, script, error)) << url;
        EXPECT_TRUE(script.empty()) << url;
    }
}

TEST_F(AutoProxyTest, FaultyScriptsAndUrlsGiveWinHttpErrors)
{
    ScriptServer server(folder.path());
    struct Case {
        std::string script;
        std::string url;
        uint32_t error;
    };
    const Case cases[] = {
        {server.url("throws.pac"), kTestUrl, kAutoProxyBadScript},
        {server.url("garbage.pac"), kTestUrl, kAutoProxyBadScript},
        {server.url("missing.pac"), kTestUrl, kAutoProxyUnableToDownloadScript},
        {server.url("proxy.pac"), "ftp://www.tessarin.invalid/", kAutoProxyUnrecognizedScheme},
        {server.url("proxy.pac"), "not a url", kAutoProxyInvalidUrl},
    };
    for (const Case& c : cases) {
        ProxyForUrl out;
        out.proxy = u"unchanged";
        EXPECT_FALSE(Lookup(c.script, out, c.url)) << c.script;
        EXPECT_EQ(c.error, session.LastError()) << c.script << " " << session.LastErrorText();
        EXPECT_EQ(u"unchanged", out.proxy);
    }
    AutoProxyOptions none;
    ProxyForUrl out;
    EXPECT_FALSE(session.GetProxyForUrl(Wide(kTestUrl), none, out));
    EXPECT_EQ(kAutoProxyInvalidParameter, session.LastError());

    AutoProxySession closed;
    EXPECT_FALSE(closed.GetProxyForUrl(Wide(kTestUrl), none, out));
}

TEST_F(AutoProxyTest, AutoDetectionTriesTheWpadCandidatesInOrder)
{
    EXPECT_EQ((std::vector<std::string>{"http://wpad/wpad.dat"}), WpadCandidateUrls(""));
    EXPECT_EQ((std::vector<std::string>{"http://wpad/wpad.dat", "http://wpad.corp.example/wpad.dat"}),
              WpadCandidateUrls("corp.example."));

    ScriptServer server(folder.path());
    WriteText(folder.sub("wpad.dat"), "function FindProxyForURL(u, h) { return 'PROXY wpad.proxy:8080'; }");
    AutoProxyOptions options;
    options.autoDetect = true;
    options.autoDetectFlags = kAutoDetectDhcp | kAutoDetectDnsA;
    ProxyForUrl out;

    std::vector<std::string> candidates{server.url("absent.dat"), server.url("wpad.dat")};
    SetWpadCandidatesForTesting(&candidates);
    EXPECT_TRUE(session.GetProxyForUrl(Wide(kTestUrl), options, out)) << session.LastErrorText();
    EXPECT_EQ("wpad.proxy:8080", Narrow(out.proxy));

    candidates = {server.url("absent.dat")};
    SetWpadCandidatesForTesting(&candidates);
    EXPECT_FALSE(session.GetProxyForUrl(Wide(kTestUrl), options, out));
    EXPECT_EQ(kAutoProxyDetectionFailed, session.LastError());

    // DHCP alone is not available here.
    options.autoDetectFlags = kAutoDetectDhcp;
    candidates = {server.url("wpad.dat")};
    SetWpadCandidatesForTesting(&candidates);
    EXPECT_FALSE(session.GetProxyForUrl(Wide(kTestUrl), options, out));
    EXPECT_EQ(kAutoProxyDetectionFailed, session.LastError());
    SetWpadCandidatesForTesting(nullptr);
}
