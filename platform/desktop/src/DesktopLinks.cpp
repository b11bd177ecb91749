/*
 * Sorts a link by its scheme and passes it to the desktop's URL handler only when that sort does
 * not refuse it.
 */
#include "tsplatform/DesktopLinks.h"

#include <QDesktopServices>

namespace tsplatform {

DesktopLinkKind DesktopLinkKindOf(const QUrl& url)
{
    if (!url.isValid())
        return DesktopLinkKind::Refused;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? DesktopLinkKind::Refused : DesktopLinkKind::Web;
    if (scheme == QLatin1String("mailto"))
        return DesktopLinkKind::Mail;
    return DesktopLinkKind::Refused;
}

bool OpenWithDesktopUrlHandler(const QUrl& url)
{
    if (DesktopLinkKindOf(url) == DesktopLinkKind::Refused)
        return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace tsplatform
