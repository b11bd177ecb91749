// The settings record, the settings file's cases, the user's manual proxy
// and the TLS default.
#include "SignInTestSupport.h"

#include "IEProxyReader.h"
#include "MiravaneSettings.h"
#include "SslConfiguration.h"
#include "VorqBzSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSslConfiguration>

#include <sys/stat.h>
#include <unistd.h>

using namespace signintest;

namespace {

const QString kProd = QStringLiteral("https://" MIRAVANE_SETTING_PRODUCTION_HOST);
const QString kStaging = QStringLiteral("https://" MIRAVANE_SETTING_STAGING_HOST);

void ExpectDefaults(const VorqBzSettings& s, const QString& host)
{
    EXPECT_EQ(s.requestEndPoint(), host + QStringLiteral("/OAuth/RequestToken"));
    EXPECT_EQ(s.userAuthURL(), host + QStringLiteral("/OAuth/Authorize"));
    EXPECT_EQ(s.userAccessTokens(), host + QStringLiteral("/OAuth/AccessToken"));
    EXPECT_EQ(s.userAccessAllow(), host + QStringLiteral("/OAuth/Allow"));
    EXPECT_EQ(s.restApiUrl(), host + QStringLiteral("/api/accounts/v1/user/"));
    EXPECT_EQ(s.baseUrl(), host + QStringLiteral("/"));
}

TEST(SettingsTest, WithoutAFileTheProductionDefaultsApply)
{
    SettingsFolder folder;
    EXPECT_EQ(VorqBzSettings::settingsFilePath(), folder.filePath());
    VorqBzSettings settings;
    EXPECT_TRUE(settings.isProduction());
    ExpectDefaults(settings, kProd);
    EXPECT_EQ(settings.secondstimeOut(), 30000);
    EXPECT_EQ(settings.consumerKey(), QStringLiteral("6f1c2a9e-3b7d-4e58-9a0c-d4e2b1f7a385"));
    EXPECT_EQ(settings.consumerSecret(), QStringLiteral("pR0d+Secret/Value=ForTests0nly4a7c9e1b3d"));
    EXPECT_EQ(QString::fromLatin1(MIRAVANE_SETTING_PRODUCTION_CONSUMER_SECRET_ENCIPHERED).size(), 160);
    EXPECT_EQ(QString::fromLatin1(MIRAVANE_SETTING_PASS_PHRASE).size(), 57);
}

TEST(SettingsTest, StagingSelectsItsOwnCredentialsAndDefaults)
{
    SettingsFolder folder;
    folder.write({{QStringLiteral("environment"), QStringLiteral("STAGING")},
                  {QStringLiteral("requestEndPoint"), QStringLiteral("https://127.0.0.1:1/rt")}});
    VorqBzSettings settings;
    EXPECT_FALSE(settings.isProduction());
    EXPECT_EQ(settings.requestEndPoint(), QStringLiteral("https://127.0.0.1:1/rt"));
    EXPECT_EQ(settings.userAuthURL(), kStaging + QStringLiteral("/OAuth/Authorize"));
    EXPECT_EQ(settings.restApiUrl(), kStaging + QStringLiteral("/api/accounts/v1/user/"));
    EXPECT_EQ(settings.baseUrl(), kStaging + QStringLiteral("/"));
    EXPECT_EQ(settings.consumerKey(), QStringLiteral("c83e5b07-91fa-4d26-b3e8-0a5f6c9d2e14"));
    EXPECT_EQ(settings.consumerSecret(), QStringLiteral("StagingSecretValueForTestsOnly7b2e4f6a8c"));
}

TEST(SettingsTest, ValuesOfTheFileAndTheirFallbacks)
{
    struct Case {
        const char* environment;
        const char* allow;
        const char* timeOut;
        bool production;
        int expectedMs;
    };
    const Case cases[] = {
        {"staging", "", "10", true, 10000},    // lower case is not staging
        {"STAGING", "", "0", false, 30000},
        {"", "https://h.invalid/ok", "ten", true, 30000},
        {nullptr, nullptr, "-5", true, 30000},  // no unlimited wait
        {nullptr, nullptr, "99999999", true, 30000},
        {nullptr, nullptr, nullptr, true, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeOut ? c.timeOut : "(none)");
        SettingsFolder folder;
        QList<QPair<QString, QString>> keys;
        if (c.environment) keys.append({QStringLiteral("environment"), QLatin1String(c.environment)});
        if (c.allow) keys.append({QStringLiteral("userAccessAllow"), QLatin1String(c.allow)});
        if (c.timeOut) keys.append({QStringLiteral("secondstimeOut"), QLatin1String(c.timeOut)});
        folder.write(keys);
        VorqBzSettings settings;
        EXPECT_EQ(settings.isProduction(), c.production);
        EXPECT_EQ(settings.secondstimeOut(), c.expectedMs);
        const QString host = c.production ? kProd : kStaging;
        EXPECT_EQ(settings.userAccessAllow(),
                  c.allow && *c.allow ? QLatin1String(c.allow) : host + QStringLiteral("/OAuth/Allow"));
        EXPECT_EQ(settings.requestEndPoint(), host + QStringLiteral("/OAuth/RequestToken"));
    }
}

TEST(SettingsTest, AFileThatCannotBeParsedGivesTheDefaults)
{
    SettingsFolder folder;
    folder.writeRaw(QByteArray("\x00\xff[VorqQt_Brisel\nrequestEndPoint\n=\n", 32));
    VorqBzSettings settings;
    ExpectDefaults(settings, kProd);
}

TEST(SettingsTest, AFileOthersCouldHaveWrittenIsIgnored)
{
    const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("environment"), QStringLiteral("STAGING")},
        {QStringLiteral("userAuthURL"), QStringLiteral("https://attacker.invalid/login")}};
    {
        SCOPED_TRACE("writable by group or others");
        for (mode_t mode : {0620, 0602, 0666}) {
            SettingsFolder folder;
            folder.write(keys);
            ASSERT_EQ(chmod(QFile::encodeName(folder.filePath()).constData(), mode), 0);
            VorqBzSettings settings;
            EXPECT_TRUE(settings.isProduction()) << mode;
            EXPECT_EQ(settings.userAuthURL(), kProd + QStringLiteral("/OAuth/Authorize"));
        }
    }
    {
        SCOPED_TRACE("a link to the user's own file");
        SettingsFolder folder;
        TempFolder elsewhere;
        const QString target = elsewhere.sub(QStringLiteral("real.ini"));
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[VorqQt_Brisel]\nenvironment=STAGING\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_TRUE(QFile::link(target, folder.filePath()));
        EXPECT_TRUE(VorqBzSettings().isProduction());
    }
    {
        SCOPED_TRACE("another user's file");
        SettingsFolder folder;
        folder.write(keys);
        const uid_t other = geteuid() == 0 ? 65534 : 0;
        if (chown(QFile::encodeName(folder.filePath()).constData(), other, static_cast<gid_t>(-1)) != 0)
            GTEST_SKIP() << "changing a file's owner needs root (CI runs as root)";
        EXPECT_TRUE(VorqBzSettings().isProduction());
    }
    {
        SCOPED_TRACE("the same file made private is read");
        SettingsFolder folder;
        folder.write(keys);
        EXPECT_FALSE(VorqBzSettings().isProduction());
    }
}

class ProxyReaderTest : public ::testing::Test
{
protected:
    void Store(const QByteArray& ini)
    {
        QDir().mkpath(mConfig.sub(QStringLiteral("Tessarin")));
        QFile file(mConfig.sub(QStringLiteral("Tessarin/InternetSettings.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini);
    }
    TempFolder mConfig;
    ScopedEnv mXdg{"XDG_CONFIG_HOME", mConfig.path()};
    ScopedEnv mHttp{"http_proxy", QString()};
    ScopedEnv mHttps{"https_proxy", QString()};
    ScopedEnv mHttpsUpper{"HTTPS_PROXY", QString()};
};

TEST_F(ProxyReaderTest, TheManualProxyGivesHostAndPort)
{
    const struct {
        const char* server;
        bool found;
        const char* host;
        const char* port;
    } cases[] = {
        {"proxy.example.invalid:8080", true, "proxy.example.invalid", "8080"},
        // The entry for https, else for http, else one without a protocol.
        {"http=a.invalid:81;https=b.invalid:82", true, "b.invalid", "82"},
        {"http=a.invalid:81", true, "a.invalid", "81"},
        {"bare.invalid:3128 http=a.invalid:81", true, "a.invalid", "81"},
        {"ftp=f.invalid:21;bare.invalid:3128", true, "bare.invalid", "3128"},
        {"https=http://p.invalid:3128", true, "p.invalid", "3128"},
        {"ftp=f.invalid:21", false, "", ""},
        {"https==", false, "", ""},
        {"justahost", true, "justahost", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        Store(QByteArray("[Internet Settings]\nProxyEnable=1\nProxyServer=") + c.server + "\n");
        IEProxyReader reader;
        EXPECT_EQ(reader.read(), c.found);
        EXPECT_EQ(reader.host(), QLatin1String(c.host));
        EXPECT_EQ(reader.port(), QLatin1String(c.port));
    }
    Store("[Internet Settings]\nProxyEnable=0\nProxyServer=p.invalid:1\n");
    EXPECT_FALSE(IEProxyReader().read());
    Store("[Internet Settings]\nAutoConfigURL=http://wpad.invalid/x.pac\n");
    EXPECT_FALSE(IEProxyReader().read());
}

TEST_F(ProxyReaderTest, AProxyOfTheEnvironmentAloneGivesItsHostAndPort)
{
    for (const char* variable : {"https_proxy", "http_proxy"}) {
        SCOPED_TRACE(variable);
        ScopedEnv proxy(variable, QStringLiteral("http://127.0.0.1:3128/"));
        IEProxyReader reader;
        ASSERT_TRUE(reader.read());
        EXPECT_EQ(reader.host(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(reader.port(), QStringLiteral("3128"));
    }
}

TEST(SslDefaultsTest, TheSecureChoiceIsOnlyLoggedAndAnOldProtocolIsRaised)
{
    LogCapture log;
    adjustDefaultSslConfiguration();
    EXPECT_TRUE(log.contains(QStringLiteral("Current: Protocol:  7")));
    EXPECT_FALSE(log.contains(QStringLiteral("Updated: Protocol:")));

    QSslConfiguration old = QSslConfiguration::defaultConfiguration();
    old.setProtocol(QSsl::UnknownProtocol);
    QSslConfiguration::setDefaultConfiguration(old);
    adjustDefaultSslConfiguration();
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().protocol(), QSsl::SecureProtocols);
    EXPECT_TRUE(log.contains(QStringLiteral("Updated: Protocol:  7")));
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().peerVerifyMode(), QSslSocket::AutoVerifyPeer);
}

TEST(SslDefaultsTest, TheCaBundleOfTheEnvironmentReplacesTheSystemsCas)
{
    TempFolder folder;
    const Certificates certs = Certificates::make(folder.path());
    {
        ScopedEnv bundle("MIRAVANE_CA_BUNDLE", QString());
        EXPECT_EQ(miravaneCaBundlePath(), QString::fromUtf8(MIRAVANE_SETTING_CA_BUNDLE));
    }
    ScopedEnv bundle("MIRAVANE_CA_BUNDLE", certs.ca);
    EXPECT_EQ(miravaneCaBundlePath(), certs.ca);
    applyMiravaneCaBundle();
    const auto cas = QSslConfiguration::defaultConfiguration().caCertificates();
    ASSERT_EQ(cas.size(), 1);
    EXPECT_EQ(cas[0].subjectInfo(QSslCertificate::CommonName).value(0), QStringLiteral("Quillet test collection CA"));
}

}  // namespace
