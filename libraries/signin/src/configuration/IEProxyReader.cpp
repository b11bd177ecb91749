#include "IEProxyReader.h"

#include "MiravaneLog.h"
#include "tsplatform/InternetSettings.h"

#include <QByteArrayList>

#include <cstring>

namespace {

// The entry of a Windows proxy text for the sign-in's https requests: the
// one for https, else the one for http, else one without a protocol; empty
// when the text names only other protocols.
QString EntryForSignIn(const std::u16string& text)
{
    // The platform's rule gives the entry for a protocol and falls back on
    // one without a protocol. A last entry for the protocol, which only
    // answers when the text has none of its own, tells the two apart ("="
    // is no proxy).
    const std::u16string none = u"=";
    for (const char* scheme : {"https", "http"}) {
        const std::u16string probe = text + u";" + std::u16string(scheme, scheme + strlen(scheme)) + u"=" + none;
        const std::u16string entry = tsplatform::ProxyEntryForScheme(probe, scheme);
        if (entry != none) return QString::fromStdU16String(entry);
    }
    return QString::fromStdU16String(tsplatform::ProxyEntryForScheme(text, "https"));
}

}  // namespace

bool IEProxyReader::read()
{
    tsplatform::CurrentUserProxyConfig config;
    if (!tsplatform::GetCurrentUserProxyConfig(config)) return false;
    if (config.proxy.empty()) return false;
    QString entry = EntryForSignIn(config.proxy);
    const int schemeEnd = entry.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) entry = entry.mid(schemeEnd + 3);
    // The first two ":"-pieces are host and port; an entry without ":"
    // gives the whole entry as host and no port.
    const QByteArrayList pieces = entry.toLatin1().split(':');
    const QString host = QString::fromLatin1(pieces.value(0));
    if (host.isEmpty() || host.contains(QLatin1Char('=')) || host.contains(QLatin1Char('/'))) {
        qCInfo(lcMiravane) << "The manual proxy names no proxy for https; none is used.";
        return false;
    }
    mHost = host;
    mPort = QString::fromLatin1(pieces.value(1));
    return true;
}
