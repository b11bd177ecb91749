/*
 * Logs Qt's default TLS protocol and peer verify mode, swaps out an outdated protocol, and then
 * logs the values read back from Qt.
 */
#include "SslConfiguration.h"

#include <QDebug>
#include <QSslConfiguration>

void adjustDefaultSslConfiguration()
{
    qDebug().nospace() << "Displaying current default Qt ssl configuration ";
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    qDebug().nospace() << "Current: Protocol: " << static_cast<int>(configuration.protocol());
    qDebug().nospace() << "Current: Peer Verify Mode: " << static_cast<int>(configuration.peerVerifyMode());
    const QSsl::SslProtocol protocol = configuration.protocol();
    if (protocol == QSsl::SslV3 || protocol == QSsl::SslV2 || protocol == QSsl::UnknownProtocol) {
        // defaultConfiguration() returned a copy, so this change has no effect until
        // setDefaultConfiguration stores it. The verify mode travels in the same copy and stays as
        // it was.
        configuration.setProtocol(QSsl::SecureProtocols);
        QSslConfiguration::setDefaultConfiguration(configuration);
        const QSslConfiguration updated = QSslConfiguration::defaultConfiguration();
        qDebug().nospace() << "Updated: Protocol: " << static_cast<int>(updated.protocol());
        qDebug().nospace() << "Updated: Peer Verify Mode: " << static_cast<int>(updated.peerVerifyMode());
    }
}
