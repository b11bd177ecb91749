#include "KQOAuthManager.h"

#include "tsplatform/Dns.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

Q_DECLARE_LOGGING_CATEGORY(lcKQOAuth)

namespace {

const char kRequestProperty[] = "kqoauthRequest";

// Replies are form-encoded pairs; values are kept as they stand (a "+" in a
// token stays a "+"), the first of a repeated key counts.
QMap<QString, QString> ParseReply(const QByteArray& body)
{
    QMap<QString, QString> pairs;
    for (const QByteArray& part : body.split('&')) {
        const int eq = part.indexOf('=');
        if (eq < 0) continue;
        const QString key = QString::fromUtf8(part.left(eq));
        if (!pairs.contains(key)) pairs.insert(key, QString::fromUtf8(part.mid(eq + 1)));
    }
    return pairs;
}

// Names under ".invalid" never resolve (RFC 6761): the unconfigured
// defaults live there, and no resolver is asked about them.
bool HostIsReservedInvalid(const QUrl& url)
{
    return tsplatform::IsReservedInvalidName(url.host().toStdString());
}

}  // namespace

KQOAuthManager::KQOAuthManager(QObject* parent)
    : QObject(parent), mNetwork(new QNetworkAccessManager(this))
{
    connect(mNetwork, &QNetworkAccessManager::finished, this, &KQOAuthManager::onReplyFinished);
}

KQOAuthManager::~KQOAuthManager()
{
    for (const QPointer<KQOAuthRequest>& request : mPending) delete request.data();
}

void KQOAuthManager::executeRequest(KQOAuthRequest* request)
{
    mError = NoError;
    if (request == nullptr) {
        mError = RequestError;
        return;
    }
    if (!request->endpointIsValid()) {
        mError = RequestEndpointError;
        return;
    }
    if (!request->isValid()) {
        mError = RequestValidationError;
        return;
    }
    for (QNetworkReply* reply : findChildren<QNetworkReply*>()) {
        if (reply->property(kRequestProperty).value<QObject*>() == request && reply->isRunning()) {
            mError = ManagerError;
            return;
        }
    }
    if (request->requestType() == KQOAuthRequest::TemporaryCredentials) {
        mConsumerKey = request->consumerKey();
        mConsumerSecret = request->consumerSecretKey();
        mTemporaryToken.clear();
        mTemporaryTokenSecret.clear();
        mAuthorizedToken.clear();
        mVerifier.clear();
    }
    mDebug = request->debugOutputEnabled();
    send(request);
}

void KQOAuthManager::send(KQOAuthRequest* request)
{
    if (HostIsReservedInvalid(request->requestEndpoint())) {
        // As an unresolvable host would: no reply, reported once the caller
        // has returned.
        QPointer<KQOAuthRequest> sent(request);
        QTimer::singleShot(0, this, [this, sent]() {
            mError = NetworkError;
            if (mDebug) qCDebug(lcKQOAuth) << "host under .invalid, nothing sent";
            const int mine = mPending.indexOf(sent);
            if (mine >= 0) delete mPending.takeAt(mine).data();
            emit requestReady(QByteArray());
        });
        return;
    }
    QUrl url = request->requestEndpoint();
    const QByteArray extra = request->encodedAdditionalParameters();
    if (request->httpMethod() == KQOAuthRequest::GET && !extra.isEmpty()) {
        QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        if (!query.isEmpty()) query.append('&');
        url.setQuery(QString::fromLatin1(query + extra), QUrl::StrictMode);
    }
    QNetworkRequest networkRequest(url);
    networkRequest.setRawHeader("Authorization", request->authorizationHeader());
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply;
    if (request->httpMethod() == KQOAuthRequest::POST) {
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = mNetwork->post(networkRequest, extra);
    } else {
        reply = mNetwork->get(networkRequest);
    }
    reply->setProperty(kRequestProperty, QVariant::fromValue<QObject*>(request));
    reply->setProperty("kqoauthType", static_cast<int>(request->requestType()));
}

void KQOAuthManager::onReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto type = static_cast<KQOAuthRequest::RequestType>(reply->property("kqoauthType").toInt());
    // Only compared, never followed: the caller may have deleted its request.
    const QObject* sent = reply->property(kRequestProperty).value<QObject*>();
    for (int i = 0; i < mPending.size(); ++i) {
        if (mPending.at(i).data() == sent) {
            mPending.takeAt(i)->deleteLater();
            break;
        }
    }

    QByteArray body;
    if (!status.isValid()) {
        // No HTTP reply at all: refused, TLS handshake failed, cut off.
        mError = NetworkError;
        if (mDebug) qCDebug(lcKQOAuth) << "no reply:" << reply->errorString();
    } else {
        mError = NoError;
        body = reply->readAll();
        if (mDebug) qCDebug(lcKQOAuth) << "reply status" << status.toInt() << "bytes" << body.size();
    }

    const int code = status.toInt();
    if (code >= 200 && code < 300) {
        const QMap<QString, QString> pairs = ParseReply(body);
        if (type == KQOAuthRequest::TemporaryCredentials && pairs.contains(QStringLiteral("oauth_token"))) {
            mTemporaryToken = pairs.value(QStringLiteral("oauth_token"));
            mTemporaryTokenSecret = pairs.value(QStringLiteral("oauth_token_secret"));
            emit temporaryTokenReceived(mTemporaryToken, mTemporaryTokenSecret);
        } else if (type == KQOAuthRequest::AccessToken && pairs.contains(QStringLiteral("oauth_token")) &&
                   pairs.contains(QStringLiteral("oauth_token_secret"))) {
            emit accessTokenReceived(pairs.value(QStringLiteral("oauth_token")),
                                     pairs.value(QStringLiteral("oauth_token_secret")));
        }
    }
    emit requestReady(body);
}

void KQOAuthManager::getUserAuthorization(const QUrl& authorizationEndpoint)
{
    mError = NoError;
    const QString scheme = authorizationEndpoint.scheme().toLower();
    if (!authorizationEndpoint.isValid() || authorizationEndpoint.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        mError = RequestEndpointError;
        return;
    }
    if (mTemporaryToken.isEmpty()) {
        mError = RequestUnauthorized;
        return;
    }
    // The token goes in as it stands; the page's address is the caller's to rewrite.
    QString text = authorizationEndpoint.toString(QUrl::FullyEncoded);
    text.append(authorizationEndpoint.hasQuery() ? QLatin1Char('&') : QLatin1Char('?'));
    text.append(QStringLiteral("oauth_token=")).append(mTemporaryToken);
    emit showPage(QUrl(text, QUrl::TolerantMode));
}

void KQOAuthManager::onVerificationReceived(QMultiMap<QString, QString> response)
{
    mAuthorizedToken = response.value(QStringLiteral("oauth_token"));
    mVerifier = response.value(QStringLiteral("oauth_verifier"));
    emit authorizationReceived(mAuthorizedToken, mVerifier);
}

void KQOAuthManager::getUserAccessTokens(const QUrl& accessTokenEndpoint, KQOAuthRequest::RequestHttpMethod method)
{
    mError = NoError;
    auto* request = new KQOAuthRequest();
    request->initRequest(KQOAuthRequest::AccessToken, accessTokenEndpoint, method);
    request->setConsumerKey(mConsumerKey);
    request->setConsumerSecretKey(mConsumerSecret);
    request->setToken(mAuthorizedToken);
    request->setTokenSecret(mTemporaryTokenSecret);
    request->setVerifier(mVerifier);
    request->setEnableDebugOutput(mDebug);
    if (!request->endpointIsValid()) {
        mError = RequestEndpointError;
    } else if (mAuthorizedToken.isEmpty()) {
        mError = RequestUnauthorized;
    } else if (!request->isValid()) {
        mError = RequestValidationError;
    }
    if (mError != NoError) {
        delete request;
        return;
    }
    mPending.append(request);
    send(request);
}
