// Runs one OAuth 1.0a sign-in against the account service in four legs:
// temporary credentials, the user's authorization in the sign-in window,
// the access token and the user lookup that yields the KivoGuid.
#pragma once

#include "VorqBzSettings.h"

#include <QByteArray>
#include <QEventLoop>
#include <QMap>
#include <QMultiMap>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class KQOAuthManager;
class KQOAuthRequest;
class VorqBzDialog;

class MiravaneControlller : public QObject
{
    Q_OBJECT
public:
    MiravaneControlller();
    ~MiravaneControlller() override;

    void setProductLineCode(const QString& code) { mProductLineCode = code; }
    void setSerialNumber(const QString& serial) { mSerialNumber = serial; }
    void setKivoGuid(const QString& guid) { mKivoGuid = guid; }
    void setError(int error) { mError = error; }
    void setUserId(const QString& id);
    int getError() const { return mError; }
    QString getUserId() const { return mUserId; }
    QString getKivoGuid() const { return mKivoGuid; }

    void setWindowsTitle(const QString& title);
    void setConnectingLabel(const QString& label);
    void setLocale(const QString& locale);
    void setParentPID(qint32 pid);

    void handleManagerError(int error);
    static bool parseReply(const QByteArray& reply, QMap<QByteArray, QByteArray>& values);
    void stopTimeOutTimer();
    void applyIEProxy();

    // The objects of one sign-in, for the tests and the demo program.
    VorqBzDialog* window() const { return mpWindow; }
    const VorqBzSettings& settings() const { return mSettings; }

    // Several Miravane objects may share one controller; the last one deletes it.
    void retain() { ++mShares; }
    bool release() { return --mShares == 0; }

    // Restarts of the sign-in after a problem page before it gives up.
    static const int kMaxRestarts = 3;
    // The root-certificate refresh blocks the GUI thread; at most this long.
    static const long kRootCertificateTimeOutMs = 10000;

    // Tests replace the TLS check (QSslSocket::supportsSsl), which the
    // process's Qt build cannot be made to fail.
    using SslSupportCheck = bool (*)();
    static void setSslSupportCheckForTesting(SslSupportCheck check);

signals:
    void FinishAuthentification(bool state);

public slots:
    void onTemporaryTokenReceived(QString temporaryToken, QString temporaryTokenSecret);
    void onAuthorizationReceived(QString token, QString verifier);
    void onAccessTokenReceived(QString token, QString tokenSecret);
    void onAuthorizedRequestDone();
    void onRequestReady(QByteArray reply);
    bool updateRootCertificate();
    bool startOAuthProcess();
    void showPage(QUrl url);
    void verificationReceived();
    void FinishAuthentificationReceive(bool state);
    void finishByTimeOut();
    void closeDialog();
    void getAccess();
    void proccessReplay(QString errorDescription);

private:
    void startTimeOutTimer();
    // Every address of the settings is an http or https address with a host.
    bool addressesAreValid() const;
    void onVerificationFailed();

    VorqBzSettings mSettings;
    VorqBzDialog* mpWindow;
    KQOAuthManager* mpManager;
    KQOAuthRequest* mpRequest;
    QMultiMap<QString, QString> mVerificationParams;
    QString mProductLineCode;
    QString mSerialNumber;
    QString mUserId;
    QString mKivoGuid;
    int mError = 11;
    bool mResult = false;
    QNetworkProxy mProxy;
    QTimer mTimeOutTimer;
    QEventLoop mLocalLoop;
    int mRestarts = 0;
    int mShares = 1;
};
