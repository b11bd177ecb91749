#include "tsplatform/InternetSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ProxyTestServers.h"

using namespace tsplatform;
using proxytest::EnvOverride;
using proxytest::TempFolder;
using proxytest::WriteText;

namespace {

// Every test reads a store of its own, with no proxy environment around it.
class InternetSettingsTest : public ::testing::Test {
protected:
    TempFolder root;
    EnvOverride config{"XDG_CONFIG_HOME", root.sub("config").c_str()};
    EnvOverride data{"PROGRAMDATA", root.sub("programdata").c_str()};
    EnvOverride http{"http_proxy", nullptr};
    EnvOverride https{"https_proxy", nullptr};
    EnvOverride httpsUpper{"HTTPS_PROXY", nullptr};
    EnvOverride httpUpper{"HTTP_PROXY", nullptr};
    EnvOverride noProxy{"no_proxy", nullptr};
    EnvOverride noProxyUpper{"NO_PROXY", nullptr};

    std::string userFile() const { return root.sub("config/Tessarin/InternetSettings.ini"); }
    std::string machineFile() const { return root.sub("programdata/Tessarin/InternetSettings.ini"); }
};

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST_F(InternetSettingsTest, StorePathsFollowTheConfigAndDataFolders)
{
    std::string path;
    ASSERT_TRUE(UserInternetSettingsPath(path));
    EXPECT_EQ(userFile(), path);
    ASSERT_TRUE(MachineInternetSettingsPath(path));
    EXPECT_EQ(machineFile(), path);

    EnvOverride noConfig("XDG_CONFIG_HOME", nullptr);
    EnvOverride home("HOME", root.sub("home").c_str());
    ASSERT_TRUE(UserInternetSettingsPath(path));
    EXPECT_EQ(root.sub("home/.config/Tessarin/InternetSettings.ini"), path);
}

TEST_F(InternetSettingsTest, ReadsOnlyItsSectionWithRegistryStyleNames)
{
    WriteText(userFile(),
              "\xEF\xBB\xBF; written by hand\n"
              "[Other]\nProxyServer=wrong:1\n"
              "[internet settings]\n"
              "proxyenable = 1\n"
              "ProxyServer = \"http=h1:8080;https=h2:8443\"\n"
              "# comment\n"
              "ProxyOverride=<local>;*.corp\n"
              "AutoConfigURL=http://pac.example/proxy.pac\n"
              "AutoDetect=x\n"
              "junk line\n");
    InternetSettings s;
    ASSERT_TRUE(ReadInternetSettingsFile(userFile(), s));
    EXPECT_TRUE(s.proxyEnable.present);
    EXPECT_EQ(1, s.proxyEnable.value);
    EXPECT_EQ("http=h1:8080;https=h2:8443", s.proxyServer.value);
    EXPECT_EQ("<local>;*.corp", s.proxyOverride.value);
    EXPECT_EQ("http://pac.example/proxy.pac", s.autoConfigUrl.value);
    // Not a number: read as 0, as a registry reader converts it.
    EXPECT_TRUE(s.autoDetect.present);
    EXPECT_EQ(0, s.autoDetect.value);

    EXPECT_FALSE(ReadInternetSettingsFile(root.sub("missing.ini"), s));
    EXPECT_FALSE(s.proxyServer.present);
}

TEST_F(InternetSettingsTest, TheFileWinsOverTheEnvironment)
{
    EnvOverride env("http_proxy", "http://envproxy:3128/");
    WriteText(userFile(), "[Internet Settings]\nProxyEnable=0\n");
    InternetSettings s;
    ASSERT_TRUE(LoadUserInternetSettings(s));
    EXPECT_EQ(0, s.proxyEnable.value);
    EXPECT_FALSE(s.proxyServer.present);
}

TEST_F(InternetSettingsTest, EnvironmentGivesWindowsProxySyntax)
{
    struct Case {
        const char* http;
        const char* https;
        const char* server;  // null: no proxy
    };
    const Case cases[] = {
        {"http://p:3128/", nullptr, "http=p:3128"},
        {nullptr, "https://s:8443", "https=s:8443"},
        {"http://p:3128", "http://p:3128/", "p:3128"},
        {"p:1", "q:2", "http=p:1;https=q:2"},
        // Credentials have no place in the store.
        {"http://user:secret@p:3128/", "http://user:secret@p:3128/", "p:3128"},
        {"", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EnvOverride http("http_proxy", c.http);
        EnvOverride https("https_proxy", c.https);
        InternetSettings s = InternetSettingsFromEnvironment();
        SCOPED_TRACE(std::string(c.http ? c.http : "-") + " / " + (c.https ? c.https : "-"));
        if (c.server == nullptr) {
            EXPECT_FALSE(s.proxyEnable.present);
            EXPECT_FALSE(s.proxyServer.present);
        } else {
            EXPECT_EQ(1, s.proxyEnable.value);
            EXPECT_EQ(c.server, s.proxyServer.value);
        }
    }
    {
        // Upper-case HTTP_PROXY is ignored; upper-case HTTPS_PROXY is not.
        EnvOverride upper("HTTP_PROXY", "http://evil:1/");
        EnvOverride upperS("HTTPS_PROXY", "http://s:2/");
        InternetSettings s = InternetSettingsFromEnvironment();
        EXPECT_EQ("https=s:2", s.proxyServer.value);
    }
    EnvOverride bypass("no_proxy", " localhost, .corp ,,127.0.0.1 ");
    EXPECT_EQ("localhost;.corp;127.0.0.1", InternetSettingsFromEnvironment().proxyOverride.value);
}

TEST_F(InternetSettingsTest, RegistryViewReportsMissingValues)
{
    WriteText(userFile(), "[Internet Settings]\nProxyServer=h:1\n");
    RegistryInternetSettings r;
    ASSERT_TRUE(ReadRegistryInternetSettings(r));
    EXPECT_FALSE(r.proxyEnable.present);
    EXPECT_TRUE(r.proxyServer.present);
    EXPECT_EQ(u"h:1", r.proxyServer.value);
    EXPECT_FALSE(r.autoConfigUrl.present);
}

TEST_F(InternetSettingsTest, WinHttpViewGivesTheManualProxyOnlyWhenEnabled)
{
    WriteText(userFile(),
              "[Internet Settings]\nProxyEnable=0\nProxyServer=h:1\nProxyOverride=<local>\n"
              "AutoConfigURL=file:///etc/proxy.pac\nAutoDetect=1\n");
    CurrentUserProxyConfig c;
    ASSERT_TRUE(GetCurrentUserProxyConfig(c));
    EXPECT_TRUE(c.autoDetect);
    EXPECT_EQ(u"file:///etc/proxy.pac", c.autoConfigUrl);
    EXPECT_TRUE(c.proxy.empty());
    EXPECT_TRUE(c.proxyBypass.empty());

    WriteText(userFile(), "[Internet Settings]\nProxyEnable=1\nProxyServer= h:1 \nProxyOverride=<local>\n");
    ASSERT_TRUE(GetCurrentUserProxyConfig(c));
    EXPECT_FALSE(c.autoDetect);
    EXPECT_TRUE(c.autoConfigUrl.empty());
    EXPECT_EQ("h:1", Narrow(c.proxy));
    EXPECT_EQ("<local>", Narrow(c.proxyBypass));

    // From the environment when there is no file.
    ::unlink(userFile().c_str());
    EnvOverride env("https_proxy", "http://e:9/");
    ASSERT_TRUE(GetCurrentUserProxyConfig(c));
    EXPECT_EQ("https=e:9", Narrow(c.proxy));
}

TEST_F(InternetSettingsTest, AStoreThatCannotBeReadFailsTheWinHttpView)
{
    // A folder where the file should be: it exists but cannot be read.
    ASSERT_EQ(0, ::mkdir(root.sub("config").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(root.sub("config/Tessarin").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(userFile().c_str(), 0700));
    EnvOverride env("http_proxy", "http://e:9/");
    CurrentUserProxyConfig c;
    EXPECT_FALSE(GetCurrentUserProxyConfig(c));
    RegistryInternetSettings r;
    EXPECT_FALSE(ReadRegistryInternetSettings(r));
}

TEST_F(InternetSettingsTest, MachineDefaultComesFromTheCommonFile)
{
    DefaultProxyConfig d;
    ASSERT_TRUE(GetDefaultProxyConfig(d));
    EXPECT_EQ(kProxyAccessNoProxy, d.accessType);
    EXPECT_TRUE(d.proxy.empty());

    WriteText(machineFile(), "[Internet Settings]\nProxyServer=machine:8080\nProxyOverride=*.local\n");
    ASSERT_TRUE(GetDefaultProxyConfig(d));
    EXPECT_EQ(kProxyAccessNamedProxy, d.accessType);
    EXPECT_EQ(u"machine:8080", d.proxy);
    EXPECT_EQ(u"*.local", d.proxyBypass);

    WriteText(machineFile(), "[Internet Settings]\nProxyServer=\n");
    ASSERT_TRUE(GetDefaultProxyConfig(d));
    EXPECT_EQ(kProxyAccessNoProxy, d.accessType);
}
