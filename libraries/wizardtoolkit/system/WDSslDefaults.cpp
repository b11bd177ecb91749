#include "WDSslDefaults.h"

#include <QSslConfiguration>

void adjustDefaultSslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    switch (configuration.protocol()) {
    case QSsl::SslV3:
    case QSsl::SslV2:
    case QSsl::UnknownProtocol:
        configuration.setProtocol(QSsl::SecureProtocols);
        QSslConfiguration::setDefaultConfiguration(configuration);
        break;
    default:
        break;
    }
}
