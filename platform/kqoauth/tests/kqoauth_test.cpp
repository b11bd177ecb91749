// The OAuth 1.0a client against the local account service, whose oauthlib
// checks every signature, and the client's own error numbers.
#include "KQOAuthManager.h"
#include "KQOAuthRequest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

const char kKey[] = "6f1c2a9e-3b7d-4e58-9a0c-d4e2b1f7a385";
const char kSecret[] = "pR0d+Secret/Value=ForTests0nly4a7c9e1b3d";

QStringList gLog;

void Capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gLog.append(message);
}

class KQOAuthTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sDir = new QTemporaryDir();
        ASSERT_EQ(QProcess::execute("bash", {KQOAUTH_MAKE_CERTS, sDir->path() + "/certs"}), 0);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromPath(sDir->path() + "/certs/ca.pem"));
        QSslConfiguration::setDefaultConfiguration(configuration);
        const QString portFile = sDir->path() + "/port";
        QProcess process;
        process.setProgram(KQOAUTH_TEST_PYTHON);
        process.setArguments({KQOAUTH_ACCOUNT_SERVICE, "--cert", sDir->path() + "/certs/server.pem", "--key",
                              sDir->path() + "/certs/server.key", "--port-file", portFile, "--consumer",
                              QString(kKey) + ":" + kSecret, "--watch-pid", QString::number(getpid())});
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        ASSERT_TRUE(process.startDetached(&sPid));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && sPort == 0) {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly)) sPort = file.readAll().trimmed().toInt();
            QThread::msleep(20);
        }
        ASSERT_GT(sPort, 0);
    }
    static void TearDownTestSuite()
    {
        if (sPid > 0) kill(static_cast<pid_t>(sPid), SIGTERM);
        delete sDir;
    }

    static QUrl Url(const char* path) { return QUrl(QString("https://127.0.0.1:%1%2").arg(sPort).arg(path)); }

    void InitTemporary(KQOAuthRequest& request, const QString& secret = kSecret)
    {
        request.initRequest(KQOAuthRequest::TemporaryCredentials, Url("/OAuth/RequestToken"), KQOAuthRequest::POST);
        request.setConsumerKey(kKey);
        request.setConsumerSecretKey(secret);
        QMultiMap<QString, QString> extra;
        extra.insert("x_oauth_tsrn_product_line_code", "P L+1");
        extra.insert("x_oauth_tsrn_serial_number", "");
        request.setAdditionalParameters(extra);
    }

    static QTemporaryDir* sDir;
    static qint64 sPid;
    static int sPort;
};

QTemporaryDir* KQOAuthTest::sDir = nullptr;
qint64 KQOAuthTest::sPid = 0;
int KQOAuthTest::sPort = 0;

TEST_F(KQOAuthTest, TemporaryCredentialsAreSignedAndTheirTokenKeptAsItStands)
{
    KQOAuthManager manager;
    KQOAuthRequest request;
    request.setEnableDebugOutput(true);
    InitTemporary(request);
    QSignalSpy tokens(&manager, &KQOAuthManager::temporaryTokenReceived);
    QSignalSpy ready(&manager, &KQOAuthManager::requestReady);
    gLog.clear();
    QtMessageHandler previous = qInstallMessageHandler(Capture);
    manager.executeRequest(&request);
    EXPECT_EQ(manager.lastError(), KQOAuthManager::NoError);
    ASSERT_TRUE(ready.wait(10000));
    qInstallMessageHandler(previous);
    ASSERT_EQ(tokens.count(), 1);
    const QString token = tokens.at(0).at(0).toString();
    EXPECT_TRUE(token.contains('+')) << token.toStdString();
    EXPECT_FALSE(tokens.at(0).at(1).toString().isEmpty());
    EXPECT_TRUE(ready.at(0).at(0).toByteArray().startsWith("oauth_token=" + token.toUtf8() + "&"));
    // The debug output never carries a secret.
    const QString log = gLog.join('\n');
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains(kSecret));
    EXPECT_FALSE(log.contains(tokens.at(0).at(1).toString()));

    QSignalSpy page(&manager, &KQOAuthManager::showPage);
    manager.getUserAuthorization(Url("/OAuth/Authorize"));
    ASSERT_EQ(page.count(), 1);
    EXPECT_EQ(page.at(0).at(0).toUrl().toString(QUrl::FullyEncoded),
              Url("/OAuth/Authorize").toString() + "?oauth_token=" + token);
}

TEST_F(KQOAuthTest, AReplyOfAnyStatusIsHandedOutAndAFailedOneEmpty)
{
    KQOAuthManager manager;
    KQOAuthRequest request;
    InitTemporary(request, "not-the-secret");
    QSignalSpy tokens(&manager, &KQOAuthManager::temporaryTokenReceived);
    QSignalSpy ready(&manager, &KQOAuthManager::requestReady);
    manager.executeRequest(&request);
    ASSERT_TRUE(ready.wait(10000));
    EXPECT_EQ(ready.at(0).at(0).toByteArray(), QByteArray("xoauth_problem=signature_invalid"));
    EXPECT_EQ(tokens.count(), 0);

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    request.initRequest(KQOAuthRequest::TemporaryCredentials, QUrl(QString("https://127.0.0.1:%1/x").arg(port)),
                        KQOAuthRequest::POST);
    manager.executeRequest(&request);
    ASSERT_TRUE(ready.wait(10000));
    EXPECT_TRUE(ready.at(1).at(0).toByteArray().isEmpty());
    EXPECT_EQ(manager.lastError(), KQOAuthManager::NetworkError);

    // A name under .invalid is never looked up.
    request.initRequest(KQOAuthRequest::TemporaryCredentials, QUrl("https://accounts.example.invalid/x"),
                        KQOAuthRequest::POST);
    manager.executeRequest(&request);
    ASSERT_TRUE(ready.wait(1000));
    EXPECT_TRUE(ready.at(2).at(0).toByteArray().isEmpty());
    EXPECT_EQ(manager.lastError(), KQOAuthManager::NetworkError);
}

TEST_F(KQOAuthTest, ErrorNumbersOfRequestsThatCannotBeSent)
{
    KQOAuthManager manager;
    QSignalSpy ready(&manager, &KQOAuthManager::requestReady);
    manager.executeRequest(nullptr);
    EXPECT_EQ(manager.lastError(), KQOAuthManager::RequestError);

    KQOAuthRequest request;
    InitTemporary(request);
    request.initRequest(KQOAuthRequest::TemporaryCredentials, QUrl("ftp://127.0.0.1/x"), KQOAuthRequest::POST);
    manager.executeRequest(&request);
    EXPECT_EQ(manager.lastError(), KQOAuthManager::RequestEndpointError);

    InitTemporary(request);
    request.setConsumerKey(QString());
    manager.executeRequest(&request);
    EXPECT_EQ(manager.lastError(), KQOAuthManager::RequestValidationError);

    manager.getUserAuthorization(Url("/OAuth/Authorize"));
    EXPECT_EQ(manager.lastError(), KQOAuthManager::RequestUnauthorized);

    InitTemporary(request);
    manager.executeRequest(&request);
    EXPECT_EQ(manager.lastError(), KQOAuthManager::NoError);
    manager.executeRequest(&request);
    EXPECT_EQ(manager.lastError(), KQOAuthManager::ManagerError);
    ASSERT_TRUE(ready.wait(10000));

    // No authorization yet: no token to send.
    manager.getUserAccessTokens(Url("/OAuth/AccessToken"), KQOAuthRequest::POST);
    EXPECT_EQ(manager.lastError(), KQOAuthManager::RequestUnauthorized);
    QMultiMap<QString, QString> verification;
    verification.insert("oauth_token", "t");
    QSignalSpy authorized(&manager, &KQOAuthManager::authorizationReceived);
    manager.onVerificationReceived(verification);
    ASSERT_EQ(authorized.count(), 1);
    manager.getUserAccessTokens(Url("/OAuth/AccessToken"), KQOAuthRequest::POST);
    EXPECT_EQ(manager.lastError(), KQOAuthManager::RequestValidationError);
    verification.insert("oauth_verifier", "v");
    manager.onVerificationReceived(verification);
    EXPECT_EQ(authorized.at(1).at(1).toString(), QString("v"));
    // An address that is not valid sends nothing.
    manager.getUserAccessTokens(QUrl("https://"), KQOAuthRequest::POST);
    EXPECT_EQ(manager.lastError(), KQOAuthManager::RequestEndpointError);
    EXPECT_FALSE(ready.wait(300));
    EXPECT_EQ(ready.count(), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(KQOAuthTest, RepeatedParametersAreAllSigned)
{
    // RFC 5849 3.4.1.3.2: every pair counts, equal names sorted by value.
    KQOAuthManager manager;
    KQOAuthRequest request;
    request.initRequest(KQOAuthRequest::TemporaryCredentials, Url("/OAuth/RequestToken?a=2&a=1"),
                        KQOAuthRequest::POST);
    request.setConsumerKey(kKey);
    request.setConsumerSecretKey(kSecret);
    QMultiMap<QString, QString> extra;
    extra.insert("x_oauth_tsrn_product_line_code", "P2");
    extra.insert("x_oauth_tsrn_product_line_code", "P 1");
    extra.insert("a", "0");
    request.setAdditionalParameters(extra);
    QSignalSpy tokens(&manager, &KQOAuthManager::temporaryTokenReceived);
    QSignalSpy ready(&manager, &KQOAuthManager::requestReady);
    manager.executeRequest(&request);
    ASSERT_TRUE(ready.wait(10000));
    EXPECT_EQ(tokens.count(), 1) << ready.at(0).at(0).toByteArray().toStdString();
}
