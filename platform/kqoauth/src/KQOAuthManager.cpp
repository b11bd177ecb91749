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

// Replies are form-encoded pairs (RFC 5849 2.1): names and values are
// percent-decoded once; a "+" stays a "+", as the account service means it.
// The first of a repeated name counts.
QMap<QString, QString> ParseReply(const QByteArray& body)
{
    QMap<QString, QString> pairs;
    for (const QByteArray& part : body.split('&')) {
        const int eq = part.indexOf('=');
        if (eq < 0) continue;
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(part.left(eq)));
        if (!pairs.contains(key)) pairs.insert(key, QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(eq + 1))));
    }
    return pairs;
}

const char kTooLargeProperty[] = "kqoauthTooLarge";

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
    const QUrl url = request->requestUrl();
    QNetworkRequest networkRequest(url);
    networkRequest.setRawHeader("Authorization", request->authorizationHeader());
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply;
    if (request->httpMethod() == KQOAuthRequest::POST) {
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = mNetwork->post(networkRequest, request->encodedAdditionalParameters());
    } else {
        reply = mNetwork->get(networkRequest);
    }
    // A reply is a few pairs or a small record: a larger one is given up
    // as soon as it shows its size, before it fills the memory.
    const auto limit = [reply](qint64 size) {
        if (size <= kMaxReplyBytes || reply->property(kTooLargeProperty).toBool()) return;
        reply->setProperty(kTooLargeProperty, true);
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this,
            [reply, limit]() { limit(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()); });
    connect(reply, &QNetworkReply::downloadProgress, this, [limit](qint64 received, qint64 total) {
        limit(received);
        limit(total);
    });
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
    const int code = status.toInt();
    if (reply->property(kTooLargeProperty).toBool()) {
        mError = NetworkError;
        qCWarning(lcKQOAuth) << "reply larger than" << kMaxReplyBytes << "bytes, not taken";
    } else if (!status.isValid()) {
        // No HTTP reply at all: refused, TLS handshake failed, cut off.
        mError = NetworkError;
        if (mDebug) qCDebug(lcKQOAuth) << "no reply:" << reply->errorString();
    } else {
        mError = NoError;
        body = reply->readAll();
        if (mDebug) qCDebug(lcKQOAuth) << "reply status" << code << "bytes" << body.size();
        // A failed status is never a result: only the service's problem
        // report in it is handed on, anything else counts as no reply.
        if ((code < 200 || code >= 300) && !body.contains("xoauth_problem")) {
            body.clear();
            mError = NetworkError;
        }
    }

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
    // The token goes in percent-encoded; the rest of the address keeps its bytes.
    QByteArray text = authorizationEndpoint.toEncoded(QUrl::RemoveFragment);
    text.append(authorizationEndpoint.hasQuery() ? '&' : '?');
    text.append("oauth_token=").append(QUrl::toPercentEncoding(mTemporaryToken));
    emit showPage(QUrl::fromEncoded(text, QUrl::TolerantMode));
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
