// The OAuth 1.0a client against the local account service, whose oauthlib
// checks every signature, and the client's own error numbers.
#include "KQOAuthManager.h"
#include "KQOAuthRequest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <iterator>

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
                              QString(kKey) + ":" + kSecret, "--control", sDir->path() + "/control.json",
                              "--watch-pid", QString::number(getpid())});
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

    // What the service answers to the temporary-credentials request
    // (status 0: its own answer).
    static void Answer(int status, const QByteArray& body)
    {
        QFile file(sDir->path() + "/control.json.tmp");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QJsonObject control;
        if (status != 0)
            control.insert("RequestToken", QJsonObject{{"status", status}, {"body", QString::fromLatin1(body)}});
        file.write(QJsonDocument(control).toJson());
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(file.fileName()).constData(),
                           QFile::encodeName(sDir->path() + "/control.json").constData()),
                  0);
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

TEST_F(KQOAuthTest, TemporaryCredentialsAreSignedAndTheirTokenGoesEncodedIntoThePageAddress)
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
              Url("/OAuth/Authorize").toString() + "?oauth_token=" + QUrl::toPercentEncoding(token));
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

TEST_F(KQOAuthTest, RepliesAreDecodedOnceBoundedAndOnlyA2xxCounts)
{
    const struct {
        int status;
        QByteArray body;
        QByteArray handedOut;  // what requestReady carries
        const char* token;     // of temporaryTokenReceived; null for none
        const char* secret;
    } cases[] = {
        // Percent-encoded values are decoded once, a "+" stays, the first
        // of a repeated name counts.
        {200, "oauth_token=a+b%2Bc%20d%2525&oauth_token_secret=s%26t%3D&oauth_token=second",
         "oauth_token=a+b%2Bc%20d%2525&oauth_token_secret=s%26t%3D&oauth_token=second", "a+b+c d%25", "s&t="},
        // A value runs to the next "&": an "=" in it is its own.
        {200, "oauth_token=t=1&oauth_token_secret=s==", "oauth_token=t=1&oauth_token_secret=s==", "t=1", "s=="},
        {200, "oauth_token=t&oauth_token_secret=" + QByteArray(1024 * 1024 - 64, 'x'), "", "t", nullptr},
        {200, "oauth_token=t&oauth_token_secret=" + QByteArray(1024 * 1024, 'x'), "", nullptr, nullptr},
        {500, "oauth_token=t&oauth_token_secret=s", "", nullptr, nullptr},
        {500, "<User><KivoGuid>{1}</KivoGuid></User>", "", nullptr, nullptr},
        {302, "oauth_token=t&oauth_token_secret=s", "", nullptr, nullptr},
        {401, "xoauth_problem=token_rejected", "xoauth_problem=token_rejected", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.left(60).toStdString() + " " + std::to_string(c.status));
        Answer(c.status, c.body);
        KQOAuthManager manager;
        KQOAuthRequest request;
        InitTemporary(request);
        QSignalSpy tokens(&manager, &KQOAuthManager::temporaryTokenReceived);
        QSignalSpy ready(&manager, &KQOAuthManager::requestReady);
        manager.executeRequest(&request);
        ASSERT_TRUE(ready.wait(20000));
        const QByteArray handedOut = ready.at(0).at(0).toByteArray();
        if (c.token != nullptr && c.secret == nullptr) {
            // Just under the limit: taken whole.
            EXPECT_EQ(handedOut, c.body);
        } else {
            EXPECT_EQ(handedOut, c.handedOut);
        }
        ASSERT_EQ(tokens.count(), c.token != nullptr ? 1 : 0);
        if (c.token == nullptr) {
            EXPECT_EQ(manager.lastError(), c.status == 401 ? KQOAuthManager::NoError : KQOAuthManager::NetworkError);
            continue;
        }
        EXPECT_EQ(tokens.at(0).at(0).toString(), QString::fromUtf8(c.token));
        if (c.secret != nullptr) {
            EXPECT_EQ(tokens.at(0).at(1).toString(), QString::fromUtf8(c.secret));
        }
        QSignalSpy page(&manager, &KQOAuthManager::showPage);
        manager.getUserAuthorization(QUrl(Url("/OAuth/Authorize?brand=caf%C3%A9")));
        ASSERT_EQ(page.count(), 1);
        EXPECT_EQ(page.at(0).at(0).toUrl().toEncoded(),
                  Url("/OAuth/Authorize").toEncoded() + "?brand=caf%C3%A9&oauth_token=" +
                      QUrl::toPercentEncoding(QString::fromUtf8(c.token)));
    }
    Answer(0, QByteArray());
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

// The Authorization header's pairs, decoded.
QList<QPair<QString, QString>> HeaderParameters(const QByteArray& header)
{
    QList<QPair<QString, QString>> pairs;
    for (QByteArray part : header.mid(6).split(',')) {
        part = part.trimmed();
        const int eq = part.indexOf('=');
        const QByteArray value = part.mid(eq + 1);
        pairs.append({QString::fromUtf8(QByteArray::fromPercentEncoding(part.left(eq))),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value.mid(1, value.size() - 2)))});
    }
    return pairs;
}

// oauthlib's base strings and signatures of the requests (see oauthlib_signature.py).
QJsonArray SignWithOauthlib(const QJsonArray& requests)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("requests.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(requests).toJson());
    file.close();
    QProcess python;
    python.start(KQOAUTH_TEST_PYTHON, {KQOAUTH_SIGNATURE_SCRIPT, file.fileName()});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

TEST(SignatureTest, BaseStringsAndSignaturesAgreeWithOauthlib)
{
    // RFC 5849 3.4.1.1, whose base string the RFC prints; it names no
    // secrets, so the signature is only compared with oauthlib's.
    const QByteArray rfcBase =
        "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D"
        "%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1"
        "%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7";
    const QString rfcUri = "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b";
    const QByteArray ours = KQOAuthRequest::signatureBaseString(
        KQOAuthRequest::POST, QUrl(rfcUri),
        {{"oauth_consumer_key", "9djdj82h48djs9d2"}, {"oauth_token", "kkk9d7dh3k39sjv7"},
         {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", "137131201"}, {"oauth_nonce", "7d8f3e4a"},
         {"c2", ""}, {"a3", "2 q"}});
    EXPECT_EQ(ours, rfcBase);
    QJsonArray requests;
    requests.append(QJsonObject{
        {"method", "POST"}, {"uri", rfcUri}, {"body", "c2&a3=2+q"},
        {"headers", QJsonObject{{"Authorization",
                                 "OAuth realm=\"Example\", oauth_consumer_key=\"9djdj82h48djs9d2\", "
                                 "oauth_token=\"kkk9d7dh3k39sjv7\", oauth_signature_method=\"HMAC-SHA1\", "
                                 "oauth_timestamp=\"137131201\", oauth_nonce=\"7d8f3e4a\", "
                                 "oauth_signature=\"bYT5CMsGcbgUdFHObYMEfcx6bsw%3D\""}}},
        {"consumer_secret", "kd94hf93k423kf44"}, {"token_secret", "pfkkdhi9sl3r4s00"}});

    // Requests of the client as it sends them.
    struct Case {
        const char* what;
        KQOAuthRequest::RequestType type;
        KQOAuthRequest::RequestHttpMethod method;
        QString endpoint;
        QList<QPair<QString, QString>> extra;
        QString consumerSecret;
    };
    const Case cases[] = {
        {"a + and an encoded + in the endpoint's query", KQOAuthRequest::TemporaryCredentials, KQOAuthRequest::POST,
         "https://127.0.0.1:8443/OAuth/RequestToken?brand=a+b&x=%2B&empty=&flag",
         {{"x_oauth_tsrn_product_line_code", "P L+1"}, {"x_oauth_tsrn_serial_number", ""}}, kSecret},
        {"the default https port, scheme and host in upper case", KQOAuthRequest::AccessToken, KQOAuthRequest::POST,
         "HTTPS://Accounts.Example.INVALID:443/OAuth/AccessToken", {}, kSecret},
        {"the default http port, a GET with parameters", KQOAuthRequest::TemporaryCredentials, KQOAuthRequest::GET,
         "http://h.example.invalid:80/p?q=1", {{"a b", "c d"}}, kSecret},
        {"another port, braces and an encoded blank in the path", KQOAuthRequest::AccessToken, KQOAuthRequest::GET,
         "https://h.example.invalid:8443/api/accounts/v1/user/{0B7E4C2A-91D3}/a%20b", {}, kSecret},
        {"names and values whose order changes when encoded", KQOAuthRequest::TemporaryCredentials,
         KQOAuthRequest::POST, "https://h.example.invalid/rt?a%3D=1&r=%7E",
         {{"a-", "2"}, {"a=", "0"}, {QString::fromUtf8("\xc3\xa9"), "3"}, {"Z", "5"}, {"z", "4"}, {"r", "b"},
          {"r", "a"}, {"r", "A"}, {"r", " "}, {"r", "%"}},
         kSecret},
        {"non-ASCII and reserved characters", KQOAuthRequest::TemporaryCredentials, KQOAuthRequest::POST,
         "https://h.example.invalid/rt?brand=caf%C3%A9",
         {{"x_oauth_tsrn_product_line_code", QString::fromUtf8("Caf\xc3\xa9 \xe2\x98\x83 *!'()~%&=+")}},
         "s+e/c=r&e t"},
        {"no path", KQOAuthRequest::TemporaryCredentials, KQOAuthRequest::POST, "https://h.example.invalid", {},
         kSecret},
        {"an IPv6 host", KQOAuthRequest::AccessToken, KQOAuthRequest::POST, "https://[::1]:8443/OAuth/AccessToken",
         {}, kSecret},
    };
    QList<QByteArray> headers;
    QList<QByteArray> bases;
    for (const Case& c : cases) {
        KQOAuthRequest request;
        request.initRequest(c.type, QUrl(c.endpoint), c.method);
        request.setConsumerKey(kKey);
        request.setConsumerSecretKey(c.consumerSecret);
        request.setToken("ab+cd/ef=");
        request.setTokenSecret("t&s=e c+r");
        request.setVerifier("t&s=e c+r");
        QMultiMap<QString, QString> extra;
        for (const auto& pair : c.extra) extra.insert(pair.first, pair.second);
        request.setAdditionalParameters(extra);
        ASSERT_TRUE(request.isValid()) << c.what;
        const QByteArray header = request.authorizationHeader();
        headers.append(header);
        // The base string of these very pairs, for the comparison.
        QList<QPair<QString, QString>> parameters;
        QString signature;
        for (const auto& pair : HeaderParameters(header)) {
            if (pair.first == "oauth_signature") signature = pair.second;
            else parameters.append(pair);
        }
        parameters += c.extra;
        bases.append(KQOAuthRequest::signatureBaseString(c.method, QUrl(c.endpoint), parameters));
        EXPECT_EQ(KQOAuthRequest::hmacSha1Signature(bases.last(), c.consumerSecret, "t&s=e c+r"), signature.toLatin1());
        requests.append(QJsonObject{
            {"method", c.method == KQOAuthRequest::POST ? "POST" : "GET"},
            {"uri", request.requestUrl().toString(QUrl::FullyEncoded)},
            {"body", c.method == KQOAuthRequest::POST ? QString::fromLatin1(request.encodedAdditionalParameters())
                                                      : QString()},
            {"headers", QJsonObject{{"Authorization", QString::fromLatin1(header)}}},
            {"consumer_secret", c.consumerSecret}, {"token_secret", "t&s=e c+r"}});
    }

    const QJsonArray signed_ = SignWithOauthlib(requests);
    ASSERT_EQ(signed_.size(), requests.size());
    EXPECT_EQ(signed_[0].toObject().value("base").toString().toLatin1(), rfcBase);
    EXPECT_EQ(signed_[0].toObject().value("signature").toString().toLatin1(),
              KQOAuthRequest::hmacSha1Signature(rfcBase, "kd94hf93k423kf44", "pfkkdhi9sl3r4s00"));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QJsonObject theirs = signed_[i + 1].toObject();
        EXPECT_EQ(theirs.value("base").toString().toUtf8(), bases[i]);
        const QString signature = [&]() {
            for (const auto& pair : HeaderParameters(headers[i]))
                if (pair.first == "oauth_signature") return pair.second;
            return QString();
        }();
        EXPECT_EQ(theirs.value("signature").toString(), signature);
    }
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
