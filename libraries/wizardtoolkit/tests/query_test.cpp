// The web-service query against a real local HTTP(S) server, tinyproxy and
// a proxy that keeps asking for credentials, with the credential dialog
// answered through its widgets.
#include <functional>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "CBERErrorLog.h"
#include "CWDWebServiceQuery.h"
#include "CredentialDialogDriver.h"
#include "HttpTestPeers.h"
#include "WDDeploymentSettings.h"
#include "WendmarkTestSupport.h"

namespace {

wdtest::ReportFolderSetup gReportFolderSetup;

class TestQuery : public CWDWebServiceQuery {
public:
    using CWDWebServiceQuery::CWDWebServiceQuery;
    QString hostField() const { return host; }
    int portField() const { return port; }
    QString schemeField() const { return scheme; }
    QUrl baseField() const { return baseUrl; }
};

QString reportPath() { return CBERErrorLog::reportFolder() + QStringLiteral("WDBERReport.log"); }
QByteArray report() { return wdtest::readAll(reportPath()); }

// A proxy that answers every request without the right basic credentials
// with 407 (tinyproxy refuses wrong ones with 401).
class AuthProxy : public httptest::AuthProxy {
public:
    AuthProxy(const std::string& folder, const std::string& user, const std::string& password,
              const std::string& schemes = "Basic")
        : httptest::AuthProxy(HTTP_TEST_PYTHON, HTTP_TEST_AUTH_PROXY, folder, user, password, schemes)
    {
    }
};

class Query : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(reportPath()); }
    static QString local(int port, const QString& path, const char* scheme = "http")
    {
        return QString::fromLatin1(scheme) + QStringLiteral("://127.0.0.1:") + QString::number(port) + path;
    }
    httptest::Folder folder;
};

TEST(QueryUrl, SetUrlSplitsTheAddress)
{
    TestQuery query;
    query.setURL(QStringLiteral("https://svc.tessarin.invalid/uri/resolve?ids=a~b"));
    EXPECT_EQ(query.hostField().toStdString(), "svc.tessarin.invalid");
    EXPECT_EQ(query.portField(), -1);
    EXPECT_EQ(query.schemeField().toStdString(), "https");
    EXPECT_EQ(query.getPath().toStdString(), "/uri/resolve?ids=a~b");
    EXPECT_EQ(query.baseField().toString().toStdString(), "https://svc.tessarin.invalid");

    query.setURL(QString());
    EXPECT_EQ(query.getURL().toStdString(), "https://svc.tessarin.invalid/uri/resolve?ids=a~b");
    EXPECT_EQ(query.getPath().toStdString(), "/uri/resolve?ids=a~b");

    query.setURL(QStringLiteral("HTTPS://Svc.Tessarin.invalid:8443/a/b?c=d"));
    EXPECT_EQ(query.getURL().toStdString(), "HTTPS://Svc.Tessarin.invalid:8443/a/b?c=d");
    EXPECT_EQ(query.portField(), 8443);
    EXPECT_EQ(query.schemeField().toStdString(), "https");
    EXPECT_EQ(query.getPath().toStdString(), "/a/b?c=d");

    // Not a valid address: only the text is taken.
    query.setURL(QStringLiteral("   "));
    EXPECT_EQ(query.getURL().toStdString(), "   ");
    EXPECT_EQ(query.portField(), 8443);
    EXPECT_EQ(query.getPath().toStdString(), "/a/b?c=d");

    EXPECT_EQ(query.getTimeout(), 4000);
    EXPECT_FALSE(query.parseReply());
}

TEST_F(Query, PathQueryAndAgentReachTheServerAndTheReplyIsKept)
{
    httptest::HttpServer server(folder.Path());
    TestQuery query;
    query.setURL(local(server.Port(), QStringLiteral("/uri/resolve?ids=a~b&x=%20y")));
    ASSERT_TRUE(query.readDataFromWebService());
    EXPECT_EQ(query.getReply().toStdString(), "path=/uri/resolve?ids=a~b&x=%20y");
    EXPECT_EQ(query.getHttpStatus(), 200);
    EXPECT_NE(server.Requests().find("/uri/resolve?ids=a~b&x=%20y ua=WD Web Service"), std::string::npos);
    EXPECT_FALSE(QFile::exists(reportPath()));

    // A second call adds its body behind the first.
    ASSERT_TRUE(query.readDataFromWebService());
    EXPECT_EQ(query.getReply().toStdString(), "path=/uri/resolve?ids=a~b&x=%20ypath=/uri/resolve?ids=a~b&x=%20y");
    query.setReply(QString());
    EXPECT_TRUE(query.getReply().isEmpty());
}

TEST_F(Query, ErrorStatusesAreReplies)
{
    httptest::HttpServer server(folder.Path());
    for (int code : {401, 404, 500}) {
        TestQuery query;
        query.setURL(local(server.Port(), QStringLiteral("/status/%1").arg(code)));
        EXPECT_TRUE(query.readDataFromWebService()) << code;
        EXPECT_EQ(query.getHttpStatus(), code);
        EXPECT_EQ(query.getReply().toStdString(), "status " + std::to_string(code));
    }
    EXPECT_FALSE(QFile::exists(reportPath()));
}

TEST_F(Query, BodyBytesAreLatin1AndNulBytesKept)
{
    httptest::HttpServer server(folder.Path());
    TestQuery query;
    query.setURL(local(server.Port(), QStringLiteral("/bytes")));
    ASSERT_TRUE(query.readDataFromWebService());
    EXPECT_EQ(query.getReply(), QString::fromLatin1("ab\0cd\xc3\xa9", 7));

    TestQuery big;
    big.setURL(local(server.Port(), QStringLiteral("/big/20000")));
    ASSERT_TRUE(big.readDataFromWebService());
    EXPECT_EQ(big.getReply().size(), 20000);
}

TEST_F(Query, AnEmptyBodyPostsReturnedEmptyInformation)
{
    httptest::HttpServer server(folder.Path());
    TestQuery query;
    query.setProductInfo(QStringLiteral("WZS"), QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("en_US"));
    query.setURL(local(server.Port(), QStringLiteral("/empty")));
    EXPECT_TRUE(query.readDataFromWebService());
    const QByteArray bytes = report();
    EXPECT_EQ(wdtest::count(bytes, "\t<ber:BERReport>"), 1);
    EXPECT_TRUE(bytes.contains("<ber:Release>10.0</ber:Release>"));
    EXPECT_TRUE(bytes.contains("<ber:Name>/empty</ber:Name>\r\n\t\t\t\t<ber:Value>Returned empty information</ber:Value>"));
    EXPECT_FALSE(bytes.contains("ErrorInfoType"));
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");
    // Posting clears the error and property fields, not the product.
    EXPECT_TRUE(query.getErrorRecord().PropertyName().isEmpty());
    EXPECT_EQ(query.getErrorRecord().ProductLine().toStdString(), "WZS");
}

TEST_F(Query, AFailingDefaultProxyIsFollowedByADirectAttempt)
{
    httptest::HttpServer server(folder.Path());
    // The machine's default proxy is a port where nothing listens.
    const QString settings = gReportFolderSetup.programData() + QStringLiteral("/Tessarin/InternetSettings.ini");
    wdtest::writeAll(settings, "[Internet Settings]\nProxyServer=127.0.0.1:" +
                                   QByteArray::number(httptest::FreePort()) + "\n");
    TestQuery query;
    query.setURL(local(server.Port(), QStringLiteral("/second")));
    EXPECT_TRUE(query.readDataFromWebService());
    QFile::remove(settings);
    EXPECT_EQ(query.getReply().toStdString(), "path=/second");
    // The first attempt's failure stays in the record but is not posted.
    EXPECT_EQ(query.getErrorRecord().ErrorCode().toStdString(), "WinHttp status error: 12029");
    EXPECT_EQ(query.getErrorRecord().ErrorMessage().toStdString(), "CWDWebServiceQuery::readDataFromWebService()");
    EXPECT_FALSE(QFile::exists(reportPath()));
}

TEST_F(Query, TwoFailedAttemptsPostTheFirstError)
{
    TestQuery query;
    const QString url = local(httptest::FreePort(), QStringLiteral("/gone?a=1&b=2"));
    query.setURL(url);
    EXPECT_FALSE(query.readDataFromWebService());
    const QByteArray bytes = report();
    EXPECT_EQ(wdtest::count(bytes, "\t<ber:BERReport>"), 1);
    EXPECT_TRUE(bytes.contains("<ber:ServerURL>" + url.toUtf8().replace("&", "&amp;") + "</ber:ServerURL>"));
    EXPECT_TRUE(bytes.contains("<ber:ErrorCode>WinHttp status error: 12029</ber:ErrorCode>"));
    EXPECT_TRUE(bytes.contains("<ber:Name>/gone?a=1&amp;b=2</ber:Name>"));
    EXPECT_EQ(wdtest::xmlProblems(reportPath()), "");

    TestQuery invalid;
    invalid.setURL(QStringLiteral("http://svc.tessarin.invalid/x"));
    EXPECT_FALSE(invalid.readDataFromWebService());
    EXPECT_TRUE(report().contains("<ber:ErrorCode>WinHttp status error: 12007</ber:ErrorCode>"));
}

TEST_F(Query, DefaultPortsThroughANamedProxy)
{
    httptest::TinyProxy proxy(folder.Path());
    for (const char* url : {"http://127.0.0.1/plain", "https://127.0.0.1/secure", "HTTPS://127.0.0.1:8443/caps"}) {
        TestQuery query(1, QStringLiteral("127.0.0.1"), proxy.Port());
        query.setTimeout(2000);
        query.setURL(QString::fromLatin1(url));
        query.readDataFromWebService();
    }
    const std::string log = proxy.Log();
    EXPECT_NE(log.find("GET http://127.0.0.1/plain"), std::string::npos) << log;
    EXPECT_NE(log.find("CONNECT 127.0.0.1:443"), std::string::npos) << log;
    EXPECT_NE(log.find("CONNECT 127.0.0.1:8443"), std::string::npos) << log;
}

TEST_F(Query, TheTimeoutBoundsTheWholeQuery)
{
    httptest::HttpServer server(folder.Path());
    TestQuery slow;
    slow.setTimeout(300);
    slow.setURL(local(server.Port(), QStringLiteral("/slow/3000")));
    EXPECT_FALSE(slow.readDataFromWebService());
    // The first attempt used up the time: the second is not sent.
    EXPECT_EQ(wdtest::count(QByteArray::fromStdString(server.Requests()), "/slow/3000 "), 1);
    EXPECT_TRUE(report().contains("<ber:ErrorCode>WinHttp status error: 12002</ber:ErrorCode>"));

    TestQuery patient;
    patient.setTimeout(3000);
    patient.setURL(local(server.Port(), QStringLiteral("/slow/500")));
    EXPECT_TRUE(patient.readDataFromWebService());
    EXPECT_EQ(patient.getReply().toStdString(), "slow");
}

// A reply that arrives a byte at a time, each well within the time-out,
// still ends the query once the time-out has passed as a whole.
TEST_F(Query, AReplyTricklingInIsCutOffByTheTimeout)
{
    httptest::HttpServer server(folder.Path());
    TestQuery query;
    query.setTimeout(1000);
    query.setURL(local(server.Port(), QStringLiteral("/trickle/60/200")));
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(query.readDataFromWebService());
    // The reply would take 12 s; each attempt's time-out alone 2 s.
    EXPECT_LT(waited.elapsed(), 6000);
    EXPECT_TRUE(query.getReply().isEmpty());
    EXPECT_EQ(wdtest::count(QByteArray::fromStdString(server.Requests()), "/trickle/60/200 "), 1);
    EXPECT_TRUE(report().contains("<ber:ErrorCode>WinHttp status error: 12002</ber:ErrorCode>"));
}

TEST_F(Query, HttpsUsesTheCaBundleSetting)
{
    ASSERT_TRUE(httptest::MakeCertificates(folder.Sub("tls")));
    httptest::HttpServer server(folder.Path(), folder.Sub("tls"));
    {
        TestQuery untrusted;
        untrusted.setURL(local(server.Port(), QStringLiteral("/s"), "https"));
        EXPECT_FALSE(untrusted.readDataFromWebService());
        EXPECT_TRUE(report().contains("WinHttp status error: 12175"));
    }
    wdtest::ScopedEnv bundle("WENDMARK_CA_BUNDLE", folder.Sub("tls/ca.pem").c_str());
    WDDeploymentSettings::reloadForTesting();
    TestQuery query;
    query.setURL(local(server.Port(), QStringLiteral("/s"), "HTTPS"));
    EXPECT_TRUE(query.readDataFromWebService());
    EXPECT_EQ(query.getReply().toStdString(), "path=/s");
    unsetenv("WENDMARK_CA_BUNDLE");
    WDDeploymentSettings::reloadForTesting();
}

TEST_F(Query, ProxyAuthenticationThroughTheDialog)
{
    httptest::HttpServer server(folder.Path());
    httptest::TinyProxy proxy(folder.Path(), "wduser", "wd-secret");
    DialogDriver driver({{QStringLiteral("wduser"), QStringLiteral("wd-secret")}});
    TestQuery query(1, QStringLiteral("127.0.0.1"), proxy.Port());
    query.setURL(local(server.Port(), QStringLiteral("/guarded?x=1")));
    EXPECT_TRUE(query.readDataFromWebService());
    EXPECT_EQ(query.getReply().toStdString(), "path=/guarded?x=1");
    EXPECT_EQ(query.getHttpStatus(), 200);
    ASSERT_EQ(driver.seen().size(), 1);
    // Titled with the scheme's default port, not the one of the URL.
    EXPECT_EQ(driver.seen()[0].title.toStdString(), "Connect to 127.0.0.1:80");
    EXPECT_EQ(driver.seen()[0].serverLabel.toStdString(), "127.0.0.1");
    EXPECT_TRUE(driver.seen()[0].passwordHidden);
    EXPECT_TRUE(driver.seen()[0].modal);
    EXPECT_NE(server.Requests().find("/guarded?x=1"), std::string::npos);
}

TEST_F(Query, ProxyAuthenticationForHttpsIsTitledWithPort443)
{
    ASSERT_TRUE(httptest::MakeCertificates(folder.Sub("tls")));
    httptest::HttpServer server(folder.Path(), folder.Sub("tls"));
    httptest::Folder proxyFolder;
    httptest::TinyProxy proxy(proxyFolder.Path(), "wduser", "wdsecret");
    wdtest::ScopedEnv bundle("WENDMARK_CA_BUNDLE", folder.Sub("tls/ca.pem").c_str());
    WDDeploymentSettings::reloadForTesting();
    DialogDriver driver({{QStringLiteral("wduser"), QStringLiteral("wdsecret")}});
    TestQuery query(1, QStringLiteral("127.0.0.1"), proxy.Port());
    query.setURL(local(server.Port(), QStringLiteral("/tunnel"), "HTTPS"));
    EXPECT_TRUE(query.readDataFromWebService());
    unsetenv("WENDMARK_CA_BUNDLE");
    WDDeploymentSettings::reloadForTesting();
    EXPECT_EQ(query.getReply().toStdString(), "path=/tunnel");
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title.toStdString(), "Connect to 127.0.0.1:443");
}

TEST_F(Query, WrongCredentialsAskAgainUntilTheRightOnes)
{
    httptest::HttpServer server(folder.Path());
    AuthProxy proxy(folder.Path(), "wduser", "wdsecret");
    DialogDriver driver({{QStringLiteral("wduser"), QStringLiteral("nope")},
                         {QStringLiteral("wduser"), QStringLiteral("wdsecret")}});
    TestQuery query(1, QStringLiteral("127.0.0.1"), proxy.Port());
    query.setURL(local(server.Port(), QStringLiteral("/again")));
    EXPECT_TRUE(query.readDataFromWebService());
    EXPECT_EQ(driver.seen().size(), 2);
    EXPECT_EQ(query.getReply().toStdString(), "path=/again");
    EXPECT_EQ(proxy.Requests(), "407\n407\nforwarded\n");
}

TEST_F(Query, TheProxysSchemeIsChosenByPreferenceNotByOfferOrder)
{
    struct Case {
        const char* offered;
        const char* chosen;
    };
    const Case cases[] = {
        {"Basic", "Basic"},
        {"Basic,Digest", "Digest"},
        {"Basic,Digest,NTLM", "NTLM"},
        // Passport cannot be answered here, so the next in the order is taken.
        {"Passport1.4,Digest", "Digest"},
        // Negotiate would answer with a Kerberos ticket, not the typed
        // credentials: the next scheme the proxy offers is taken.
        {"Negotiate,NTLM", "NTLM"},
        {"Negotiate,Digest", "Digest"},
        {"Negotiate,Basic", "Basic"},
        {"Negotiate", "Basic"},
    };
    httptest::HttpServer server(folder.Path());
    for (const Case& c : cases) {
        httptest::Folder proxyFolder;
        AuthProxy proxy(proxyFolder.Path(), "wduser", "wdsecret", c.offered);
        // Wrong credentials once, then cancel.
        DialogDriver driver({{QStringLiteral("wduser"), QStringLiteral("nope")}, {}});
        TestQuery query(1, QStringLiteral("127.0.0.1"), proxy.Port());
        query.setURL(local(server.Port(), QStringLiteral("/schemes")));
        EXPECT_TRUE(query.readDataFromWebService()) << c.offered;
        EXPECT_EQ(driver.seen().size(), 2u) << c.offered;
        EXPECT_EQ(query.getHttpStatus(), 407) << c.offered;
        const std::string seen = proxy.Authorizations();
        EXPECT_EQ(seen.substr(0, 2), "-\n") << c.offered;
        EXPECT_NE(seen.find(std::string(c.chosen) + "\n"), std::string::npos) << c.offered << ": " << seen;
        for (const char* other : {"Basic", "Digest", "NTLM", "Negotiate"}) {
            if (std::string(other) == c.chosen) continue;
            EXPECT_EQ(seen.find(std::string(other) + "\n"), std::string::npos) << c.offered << ": " << seen;
        }
    }
}

TEST_F(Query, TypedCredentialsReachAProxyThatOffersNegotiateFirst)
{
    httptest::HttpServer server(folder.Path());
    for (const char* offered : {"Negotiate,Basic", "Negotiate,Digest"}) {
        httptest::Folder proxyFolder;
        AuthProxy proxy(proxyFolder.Path(), "wduser", "wdsecret", offered);
        DialogDriver driver({{QStringLiteral("wduser"), QStringLiteral("wdsecret")}});
        TestQuery query(1, QStringLiteral("127.0.0.1"), proxy.Port());
        query.setURL(local(server.Port(), QStringLiteral("/negotiate")));
        EXPECT_TRUE(query.readDataFromWebService()) << offered;
        EXPECT_EQ(driver.seen().size(), 1) << offered;
        EXPECT_EQ(query.getHttpStatus(), 200) << offered;
        EXPECT_EQ(query.getReply().toStdString(), "path=/negotiate") << offered;
        EXPECT_TRUE(QByteArray::fromStdString(proxy.Requests()).endsWith("forwarded\n")) << offered;
        EXPECT_EQ(proxy.Authorizations().find("Negotiate"), std::string::npos) << offered;
    }
}

TEST_F(Query, WrongCredentialsAtTinyproxyGiveItsRefusalAsTheReply)
{
    httptest::HttpServer server(folder.Path());
    httptest::TinyProxy proxy(folder.Path(), "wduser", "wdsecret");
    DialogDriver driver({{QStringLiteral("wduser"), QStringLiteral("nope")}});
    TestQuery query(1, QStringLiteral("127.0.0.1"), proxy.Port());
    query.setURL(local(server.Port(), QStringLiteral("/refused")));
    EXPECT_TRUE(query.readDataFromWebService());
    EXPECT_EQ(driver.seen().size(), 1);
    // tinyproxy answers wrong credentials with 401, which is a reply.
    EXPECT_EQ(query.getHttpStatus(), 401);
    EXPECT_TRUE(query.getReply().contains(QStringLiteral("Unauthorized")));
    EXPECT_EQ(server.Requests().find("/refused"), std::string::npos);
}

TEST_F(Query, CancelMakesTheProxysAnswerTheReply)
{
    httptest::HttpServer server(folder.Path());
    httptest::TinyProxy proxy(folder.Path(), "wduser", "wdsecret");
    DialogDriver driver(QList<DialogDriver::Answer>{DialogDriver::Answer()});
    TestQuery query(1, QStringLiteral("127.0.0.1"), proxy.Port());
    query.setURL(local(server.Port(), QStringLiteral("/cancelled")));
    EXPECT_TRUE(query.readDataFromWebService());
    EXPECT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(query.getHttpStatus(), 407);
    EXPECT_TRUE(query.getReply().contains(QStringLiteral("Proxy Authentication Required")))
        << query.getReply().toStdString();
    EXPECT_EQ(server.Requests().find("/cancelled"), std::string::npos);
    EXPECT_FALSE(QFile::exists(reportPath()));
}

}  // namespace
