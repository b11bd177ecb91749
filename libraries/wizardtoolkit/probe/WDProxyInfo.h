#pragma once

#include <QAbstractSocket>
#include <QAuthenticator>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>

class CInternalData;
class QWidget;

// What the network probe's socket reports about the proxy: errors, whether
// the host was found, and a proxy that asks for credentials, which are
// then asked of the user with the proxy credential form.
class WDProxyInfo : public QObject {
    Q_OBJECT
public:
    WDProxyInfo() = default;

    bool askCredentials(const QString& host, const QString& portText);
    // The proxy asked for credentials: directly, through the socket's
    // catch-all error after the host was found, or as a socket error.
    bool needsCredentials() const;

    void setParentWidget(QWidget* parent) { parentWidget = parent; }
    void setLog(CInternalData* log) { this->internalLog = log; }
    CInternalData* log() const { return internalLog; }
    void setUserName(const QString& name) { userName_ = name; }
    void setPassword(const QString& password) { password_ = password; }
    QString userName() const { return userName_; }
    QString password() const { return password_; }

public slots:
    void slotError(QAbstractSocket::SocketError code);
    void proxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    void hostFound();

private:
    void write(const QString& line) const;

    QPointer<QWidget> parentWidget;
    QString userName_;
    QString password_;
    int lastSocketError = 0;
    bool hostWasFound = false;
    bool proxyAuthRequested = false;
    CInternalData* internalLog = nullptr;
};
