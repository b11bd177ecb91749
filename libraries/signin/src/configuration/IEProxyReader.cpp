#include "IEProxyReader.h"

#include "tsplatform/InternetSettings.h"

#include <QByteArrayList>

bool IEProxyReader::read()
{
    tsplatform::CurrentUserProxyConfig config;
    if (!tsplatform::GetCurrentUserProxyConfig(config)) return false;
    if (config.proxy.empty()) return false;
    // A per-scheme list is not parsed: the first two ":"-pieces count. A
    // text without ":" gives the whole text as host and no port.
    const QByteArray text =
        QString::fromUtf16(config.proxy.data(), static_cast<int>(config.proxy.size())).toLatin1();
    const QByteArrayList pieces = text.split(':');
    mHost = QString::fromLatin1(pieces.value(0));
    mPort = QString::fromLatin1(pieces.value(1));
    return true;
}
