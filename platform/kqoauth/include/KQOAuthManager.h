// Sends OAuth 1.0a requests and walks a client through the three legs:
// temporary credentials, the user's authorization page and the access
// token. Every reply body is handed out through requestReady.
#pragma once

#include "KQOAuthRequest.h"

#include <QByteArray>
#include <QMultiMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

class KQOAuthManager : public QObject
{
    Q_OBJECT
public:
    enum KQOAuthError {
        NoError = 0,
        NetworkError,             // no reply: cannot connect, TLS failure, time-out
        RequestEndpointError,     // the address is not a valid http or https address
        RequestValidationError,   // a parameter the request needs is missing
        RequestUnauthorized,      // a step that needs tokens was asked for without them
        RequestError,             // no request given
        ManagerError,             // the request is still being sent by this manager
    };

    // A reply body larger than this ends its request as a network error.
    static const qint64 kMaxReplyBytes = 1024 * 1024;

    explicit KQOAuthManager(QObject* parent = nullptr);
    ~KQOAuthManager() override;

    void executeRequest(KQOAuthRequest* request);
    KQOAuthError lastError() const { return mError; }

    // Emits showPage with the authorization address for the temporary token.
    void getUserAuthorization(const QUrl& authorizationEndpoint);
    // Sends the signed access-token request (consumer credentials, authorized
    // token, temporary token secret, verifier) to the address.
    void getUserAccessTokens(const QUrl& accessTokenEndpoint, KQOAuthRequest::RequestHttpMethod method);
    // Takes "oauth_token" and "oauth_verifier" and emits authorizationReceived.
    void onVerificationReceived(QMultiMap<QString, QString> response);

signals:
    void temporaryTokenReceived(QString oauth_token, QString oauth_token_secret);
    void authorizationReceived(QString oauth_token, QString oauth_verifier);
    void accessTokenReceived(QString oauth_token, QString oauth_token_secret);
    // The body of every reply: empty when the request failed, when the
    // reply was too large, or when its status was not 2xx (a problem report,
    // a body with "xoauth_problem", is handed on whatever its status).
    void requestReady(QByteArray networkReply);
    void showPage(QUrl url);

private:
    void send(KQOAuthRequest* request);
    void onReplyFinished(QNetworkReply* reply);

    QNetworkAccessManager* mNetwork;
    KQOAuthError mError = NoError;
    // What the three legs carry from one to the next.
    QString mConsumerKey;
    QString mConsumerSecret;
    QString mTemporaryToken;
    QString mTemporaryTokenSecret;
    QString mAuthorizedToken;
    QString mVerifier;
    bool mDebug = false;
    // Requests this manager made itself (access tokens); deleted with their reply.
    QList<QPointer<KQOAuthRequest>> mPending;
};
