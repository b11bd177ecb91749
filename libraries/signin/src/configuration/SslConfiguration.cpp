#include "SslConfiguration.h"

#include "MiravaneLog.h"
#include "MiravaneSettings.h"

#include <QSslCertificate>
#include <QSslConfiguration>

void adjustDefaultSslConfiguration()
{
    qCInfo(lcMiravane) << "Displaying current default Qt ssl configuration ";
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    qCInfo(lcMiravane) << "Current: Protocol: " << static_cast<int>(configuration.protocol());
    qCInfo(lcMiravane) << "Current: Peer Verify Mode: " << static_cast<int>(configuration.peerVerifyMode());
    const QSsl::SslProtocol protocol = configuration.protocol();
    if (protocol == QSsl::SslV3 || protocol == QSsl::SslV2 || protocol == QSsl::UnknownProtocol) {
        configuration.setProtocol(QSsl::SecureProtocols);
        QSslConfiguration::setDefaultConfiguration(configuration);
        const QSslConfiguration updated = QSslConfiguration::defaultConfiguration();
        qCInfo(lcMiravane) << "Updated: Protocol: " << static_cast<int>(updated.protocol());
        qCInfo(lcMiravane) << "Updated: Peer Verify Mode: " << static_cast<int>(updated.peerVerifyMode());
    }
}

QString miravaneCaBundlePath()
{
    const QString fromEnvironment = qEnvironmentVariable("MIRAVANE_CA_BUNDLE");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QString::fromUtf8(MIRAVANE_SETTING_CA_BUNDLE);
}

void applyMiravaneCaBundle()
{
    const QString path = miravaneCaBundlePath();
    if (path.isEmpty()) return;
    const QList<QSslCertificate> cas = QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    // An unreadable bundle trusts nothing rather than falling back to the system's.
    if (cas.isEmpty()) qCWarning(lcMiravane).noquote() << "No CA certificate in" << path;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
