// One OAuth 1.0a request (RFC 5849): what it is for, where it goes, the
// credentials it is signed with and the extra parameters it carries.
#pragma once

#include <QByteArray>
#include <QMultiMap>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

class KQOAuthRequest : public QObject
{
    Q_OBJECT
public:
    enum RequestType {
        TemporaryCredentials = 0,
        AccessToken,
        AuthorizedRequest,
    };
    enum RequestHttpMethod {
        GET = 0,
        POST = 1,
    };

    explicit KQOAuthRequest(QObject* parent = nullptr);
    ~KQOAuthRequest() override;

    void initRequest(RequestType type, const QUrl& requestEndpoint, RequestHttpMethod method);

    void setConsumerKey(const QString& consumerKey);
    void setConsumerSecretKey(const QString& consumerSecretKey);
    void setToken(const QString& token);
    void setTokenSecret(const QString& tokenSecret);
    void setVerifier(const QString& verifier);
    // Pairs sent with the request (in the body of a POST, the query of a
    // GET) and included in the signature base.
    void setAdditionalParameters(const QMultiMap<QString, QString>& additionalParams);
    void setEnableDebugOutput(bool enabled);

    RequestType requestType() const { return mType; }
    QUrl requestEndpoint() const { return mEndpoint; }
    RequestHttpMethod httpMethod() const { return mMethod; }
    QString consumerKey() const { return mConsumerKey; }
    QString consumerSecretKey() const { return mConsumerSecret; }
    QString token() const { return mToken; }
    QString tokenSecret() const { return mTokenSecret; }
    QString verifier() const { return mVerifier; }
    QMultiMap<QString, QString> additionalParameters() const { return mAdditional; }
    bool debugOutputEnabled() const { return mDebug; }

    // The endpoint is an absolute http or https address with a host.
    bool endpointIsValid() const;
    // Everything the request type needs is there (endpoint aside).
    bool isValid() const;

    // The signed "Authorization" header value for one sending; a fresh nonce
    // and timestamp each time.
    QByteArray authorizationHeader() const;
    // The additional parameters, form-encoded.
    QByteArray encodedAdditionalParameters() const;
    // Where the request goes: the endpoint, and for a GET the additional
    // parameters appended to its query.
    QUrl requestUrl() const;

    // RFC 5849 3.4.1: the signature base string of a request to 'url' (whose
    // own query counts as form-encoded pairs) with the other parameters
    // (protocol and additional ones, not encoded).
    static QByteArray signatureBaseString(RequestHttpMethod method, const QUrl& url,
                                          const QList<QPair<QString, QString>>& parameters);
    // RFC 5849 3.4.2: the HMAC-SHA1 signature of a base string, base64.
    static QByteArray hmacSha1Signature(const QByteArray& baseString, const QString& consumerSecret,
                                        const QString& tokenSecret);

private:
    RequestType mType = TemporaryCredentials;
    QUrl mEndpoint;
    RequestHttpMethod mMethod = POST;
    QString mConsumerKey;
    QString mConsumerSecret;
    QString mToken;
    QString mTokenSecret;
    QString mVerifier;
    QMultiMap<QString, QString> mAdditional;
    bool mDebug = false;
};
