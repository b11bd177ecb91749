#include "WDProxyInfo.h"

#include <QAuthenticator>

#include "CInternalData.h"
#include "CWDProxyCredentialDialog.h"

void WDProxyInfo::write(const QString& line) const
{
    if (internalLog != nullptr) internalLog->writeNetworkStatus(line);
}

void WDProxyInfo::slotError(QAbstractSocket::SocketError code)
{
    lastSocketError = static_cast<int>(code);
    write(QStringLiteral("WDProxyInfo::slotError : %1").arg(lastSocketError));
}

void WDProxyInfo::hostFound()
{
    hostWasFound = true;
    write(QStringLiteral("WDProxyInfo::hostFound()"));
}

void WDProxyInfo::proxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator)
{
    if (authenticator == nullptr) {
        write(QStringLiteral("QAuthenticator is null in WDProxyInfo::proxyAuthenticationRequired()."));
        return;
    }
    proxyAuthRequested = true;
    write(QStringLiteral("Protected Proxy"));
    if (!askCredentials(proxy.hostName(), QString::number(proxy.port()))) {
        hostWasFound = false;
        return;
    }
    authenticator->setUser(userName_);
    authenticator->setPassword(password_);
}

bool WDProxyInfo::askCredentials(const QString& host, const QString& portText)
{
    CWDProxyCredentialDialog dialog(parentWidget);
    dialog.setServer(host, portText);
    if (dialog.exec() == QDialog::Accepted) {
        userName_ = dialog.userName();
        password_ = dialog.password();
        write(QStringLiteral("Retrieved user crendential."));
        return true;
    }
    write(QStringLiteral("Failed to retrieve user crendential."));
    return false;
}

bool WDProxyInfo::needsCredentials() const
{
    return proxyAuthRequested || (hostWasFound && lastSocketError == QAbstractSocket::UnknownSocketError) ||
           lastSocketError == QAbstractSocket::ProxyAuthenticationRequiredError;
}
