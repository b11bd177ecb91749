#include "KQOAuthRequest.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <QtNetworkAuth/QOAuth1Signature>

Q_LOGGING_CATEGORY(lcKQOAuth, "tessarin.kqoauth")

namespace {

QByteArray Encode(const QString& text)
{
    // RFC 5849 3.6: everything but the unreserved characters is escaped.
    return QUrl::toPercentEncoding(text);
}

QString NewNonce()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString nonce;
    for (int i = 0; i < 24; ++i)
        nonce.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(62)]));
    return nonce;
}

}  // namespace

KQOAuthRequest::KQOAuthRequest(QObject* parent) : QObject(parent) {}

KQOAuthRequest::~KQOAuthRequest() = default;

void KQOAuthRequest::initRequest(RequestType type, const QUrl& requestEndpoint, RequestHttpMethod method)
{
    mType = type;
    mEndpoint = requestEndpoint;
    mMethod = method;
}

void KQOAuthRequest::setConsumerKey(const QString& consumerKey) { mConsumerKey = consumerKey; }
void KQOAuthRequest::setConsumerSecretKey(const QString& consumerSecretKey) { mConsumerSecret = consumerSecretKey; }
void KQOAuthRequest::setToken(const QString& token) { mToken = token; }
void KQOAuthRequest::setTokenSecret(const QString& tokenSecret) { mTokenSecret = tokenSecret; }
void KQOAuthRequest::setVerifier(const QString& verifier) { mVerifier = verifier; }
void KQOAuthRequest::setAdditionalParameters(const QMultiMap<QString, QString>& additionalParams)
{
    mAdditional = additionalParams;
}
void KQOAuthRequest::setEnableDebugOutput(bool enabled) { mDebug = enabled; }

bool KQOAuthRequest::endpointIsValid() const
{
    const QString scheme = mEndpoint.scheme().toLower();
    return mEndpoint.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !mEndpoint.host().isEmpty();
}

bool KQOAuthRequest::isValid() const
{
    if (mConsumerKey.isEmpty() || mConsumerSecret.isEmpty()) return false;
    switch (mType) {
    case TemporaryCredentials:
        return true;
    case AccessToken:
        return !mToken.isEmpty() && !mVerifier.isEmpty();
    case AuthorizedRequest:
        return !mToken.isEmpty();
    }
    return false;
}

QByteArray KQOAuthRequest::authorizationHeader() const
{
    QVariantMap oauth;
    oauth.insert(QStringLiteral("oauth_consumer_key"), mConsumerKey);
    oauth.insert(QStringLiteral("oauth_nonce"), NewNonce());
    oauth.insert(QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1"));
    oauth.insert(QStringLiteral("oauth_timestamp"), QString::number(QDateTime::currentSecsSinceEpoch()));
    oauth.insert(QStringLiteral("oauth_version"), QStringLiteral("1.0"));
    if (mType == TemporaryCredentials) {
        // RFC 5849 2.1 requires a callback; the page flow needs none.
        oauth.insert(QStringLiteral("oauth_callback"), QStringLiteral("oob"));
    } else {
        oauth.insert(QStringLiteral("oauth_token"), mToken);
        if (mType == AccessToken) oauth.insert(QStringLiteral("oauth_verifier"), mVerifier);
    }

    // The signature base holds the OAuth pairs, the additional pairs and the
    // endpoint's own query pairs (RFC 5849 3.4.1.3), every one of them, a
    // repeated name included.
    QList<QPair<QString, QString>> pairs;
    for (auto it = oauth.constBegin(); it != oauth.constEnd(); ++it) pairs.append({it.key(), it.value().toString()});
    for (auto it = mAdditional.constBegin(); it != mAdditional.constEnd(); ++it) pairs.append({it.key(), it.value()});
    const QUrlQuery query(mEndpoint);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) pairs.append(item);
    // Equal names are sorted by their encoded values (3.4.1.3.2); the map
    // lists the last inserted of equal keys first, so they go in backwards.
    std::sort(pairs.begin(), pairs.end(), [](const QPair<QString, QString>& a, const QPair<QString, QString>& b) {
        return a.first == b.first ? Encode(a.second) > Encode(b.second) : a.first < b.first;
    });
    QMultiMap<QString, QVariant> signed_;
    for (const auto& pair : pairs) signed_.insert(pair.first, pair.second);
    QUrl base = mEndpoint;
    base.setQuery(QString());
    base.setFragment(QString());
    QOAuth1Signature signature(base, mConsumerSecret, mTokenSecret,
                               mMethod == POST ? QOAuth1Signature::HttpRequestMethod::Post
                                               : QOAuth1Signature::HttpRequestMethod::Get,
                               signed_);
    oauth.insert(QStringLiteral("oauth_signature"), QString::fromLatin1(signature.hmacSha1().toBase64()));

    QByteArray header("OAuth ");
    bool first = true;
    for (auto it = oauth.constBegin(); it != oauth.constEnd(); ++it) {
        if (!first) header.append(',');
        first = false;
        header.append(Encode(it.key())).append("=\"").append(Encode(it.value().toString())).append('"');
    }
    if (mDebug) {
        // Names and public values only: the secrets, the signature and the
        // verifier (which carries a token secret here) stay out of the log.
        qCDebug(lcKQOAuth).noquote() << "request" << (mMethod == POST ? "POST" : "GET")
                                     << mEndpoint.toString(QUrl::RemoveQuery) << "type" << mType
                                     << "parameters" << QStringList(signed_.uniqueKeys()).join(QLatin1Char(','));
    }
    return header;
}

QByteArray KQOAuthRequest::encodedAdditionalParameters() const
{
    QByteArray body;
    for (auto it = mAdditional.constBegin(); it != mAdditional.constEnd(); ++it) {
        if (!body.isEmpty()) body.append('&');
        body.append(Encode(it.key())).append('=').append(Encode(it.value()));
    }
    return body;
}
