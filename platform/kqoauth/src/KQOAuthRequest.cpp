#include "KQOAuthRequest.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <QMessageAuthenticationCode>
#include <QStringList>

#include <algorithm>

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
    QList<QPair<QString, QString>> oauth;
    oauth.append({QStringLiteral("oauth_consumer_key"), mConsumerKey});
    oauth.append({QStringLiteral("oauth_nonce"), NewNonce()});
    oauth.append({QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")});
    oauth.append({QStringLiteral("oauth_timestamp"), QString::number(QDateTime::currentSecsSinceEpoch())});
    oauth.append({QStringLiteral("oauth_version"), QStringLiteral("1.0")});
    if (mType == TemporaryCredentials) {
        // RFC 5849 2.1 requires a callback; the page flow needs none.
        oauth.append({QStringLiteral("oauth_callback"), QStringLiteral("oob")});
    } else {
        oauth.append({QStringLiteral("oauth_token"), mToken});
        if (mType == AccessToken) oauth.append({QStringLiteral("oauth_verifier"), mVerifier});
    }

    // The signature covers the protocol pairs, every additional pair (a
    // repeated name included) and the endpoint's own query pairs.
    QList<QPair<QString, QString>> parameters = oauth;
    for (auto it = mAdditional.constBegin(); it != mAdditional.constEnd(); ++it)
        parameters.append({it.key(), it.value()});
    const QByteArray base = signatureBaseString(mMethod, mEndpoint, parameters);
    oauth.append({QStringLiteral("oauth_signature"),
                  QString::fromLatin1(hmacSha1Signature(base, mConsumerSecret, mTokenSecret))});

    QByteArray header("OAuth ");
    for (int i = 0; i < oauth.size(); ++i) {
        if (i > 0) header.append(',');
        header.append(Encode(oauth.at(i).first)).append("=\"").append(Encode(oauth.at(i).second)).append('"');
    }
    if (mDebug) {
        // Names and public values only: the secrets, the signature and the
        // verifier (which carries a token secret here) stay out of the log.
        QStringList names;
        for (const auto& pair : parameters) names.append(pair.first);
        names.removeDuplicates();
        names.sort();
        qCDebug(lcKQOAuth).noquote() << "request" << (mMethod == POST ? "POST" : "GET")
                                     << mEndpoint.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) << "type"
                                     << mType << "parameters" << names.join(QLatin1Char(','));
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

QUrl KQOAuthRequest::requestUrl() const
{
    QUrl url = mEndpoint;
    const QByteArray extra = encodedAdditionalParameters();
    if (mMethod == GET && !extra.isEmpty()) {
        QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        if (!query.isEmpty()) query.append('&');
        url.setQuery(QString::fromLatin1(query + extra), QUrl::StrictMode);
    }
    return url;
}

QByteArray KQOAuthRequest::signatureBaseString(RequestHttpMethod method, const QUrl& url,
                                               const QList<QPair<QString, QString>>& parameters)
{
    // 3.4.1.3.2: every pair encoded, sorted by encoded name, then by encoded value.
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto& pair : parameters) encoded.append({Encode(pair.first), Encode(pair.second)});
    // 3.4.1.3.1: the query is application/x-www-form-urlencoded ("+" is a
    // space); its pairs are decoded before they are encoded again.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& part : query.split('&')) {
        if (part.isEmpty()) continue;
        const int eq = part.indexOf('=');
        QByteArray name = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        name.replace('+', ' ');
        value.replace('+', ' ');
        // The decoded octets are encoded again as they are.
        encoded.append({QByteArray::fromPercentEncoding(name).toPercentEncoding(),
                        QByteArray::fromPercentEncoding(value).toPercentEncoding()});
    }
    std::sort(encoded.begin(), encoded.end());
    QByteArray normalized;
    for (const auto& pair : encoded) {
        if (!normalized.isEmpty()) normalized.append('&');
        normalized.append(pair.first).append('=').append(pair.second);
    }

    // 3.4.1.2: scheme and host in lower case, the default port dropped, the
    // path as it is sent (encoded), no query and no fragment.
    const QString scheme = url.scheme().toLower();
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    QString baseUri = scheme + QStringLiteral("://") + host;
    const int port = url.port();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    if (port != -1 && port != defaultPort) baseUri += QLatin1Char(':') + QString::number(port);
    const QString path = url.path(QUrl::FullyEncoded);
    baseUri += path.isEmpty() ? QStringLiteral("/") : path;

    QByteArray base(method == POST ? "POST" : "GET");
    base.append('&').append(Encode(baseUri)).append('&').append(Encode(QString::fromLatin1(normalized)));
    return base;
}

QByteArray KQOAuthRequest::hmacSha1Signature(const QByteArray& baseString, const QString& consumerSecret,
                                             const QString& tokenSecret)
{
    const QByteArray key = Encode(consumerSecret) + '&' + Encode(tokenSecret);
    return QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64();
}
