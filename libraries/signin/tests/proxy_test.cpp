// A whole sign-in through the proxy that the environment names (tinyproxy on
// 127.0.0.1). Qt never sends a request for a loopback address through a
// proxy, so the account service listens on an address of this machine's
// own network interface. Qt's application-wide proxy stays set afterwards,
// so this runs in a program of its own.
#include "SignInTestSupport.h"

#include "Miravane.h"
#include "ProxyPeers.h"

#include <gtest/gtest.h>

#include <QNetworkInterface>
#include <QNetworkProxy>

#include <memory>

using namespace signintest;

namespace {

QString OwnNetworkAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) return address.toString();
    }
    return QString();
}

TEST(ProxyTest, OnlyHttpsProxyOfTheEnvironmentCarriesTheSignIn)
{
    const QString host = OwnNetworkAddress();
    if (host.isEmpty()) GTEST_SKIP() << "this machine has no network address besides the loopback";
    TempFolder certFolder;
    const Certificates certs = Certificates::make(certFolder.path(), QStringLiteral("IP:") + host);
    ScopedEnv ca("MIRAVANE_CA_BUNDLE", certs.ca);
    AccountService service(certs, QString(), host);
    SettingsFolder settings;
    settings.write(service.settingsKeys());

    TempFolder proxyFolder;
    httptest::TinyProxy proxy(proxyFolder.path().toStdString());
    TempFolder config;  // no Internet settings file: the environment counts
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path());
    ScopedEnv http("http_proxy", QString());
    ScopedEnv httpsUpper("HTTPS_PROXY", QString());
    ScopedEnv https("https_proxy", QStringLiteral("http://%1/").arg(QString::fromStdString(proxy.Address())));

    Miravane signIn;
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), proxy.Port());
    auto filler = std::make_unique<PageFiller>();
    ASSERT_TRUE(signIn.startAutentification()) << signIn.GetErrorCode();
    EXPECT_EQ(signIn.GetKivoGuidString(), QLatin1String(AccountService::kGuid));
    // The OAuth requests and the pages went through the proxy.
    const std::string log = proxy.Log();
    const std::string target = "opening connection to " + host.toStdString() + ":" +
                               std::to_string(QUrl(service.base()).port());
    EXPECT_NE(log.find(target), std::string::npos) << log;
    EXPECT_EQ(service.log(QStringLiteral("AccessToken")).size(), 1);
}

}  // namespace
