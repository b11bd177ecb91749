#include "KTVHyperlinkLabel.h"

#include "KTVBase.h"

#include <QDesktopServices>
#include <QUrl>

KTVHyperlinkLabel::KTVHyperlinkLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QLabel::linkActivated, this, &KTVHyperlinkLabel::openLink);
}

bool KTVHyperlinkLabel::isOpenableLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void KTVHyperlinkLabel::openLink(const QString& link)
{
    bool connected = true;
    emit checkInternetConnection(connected);
    if (!connected) {
        emit internetNotConnected(link);
        return;
    }
    if (!isOpenableLink(link)) {
        KTVBase::logDebug(QStringLiteral("link not opened, not an http, https or mailto address: %1").arg(KTVBase::logValue(link)));
        return;
    }
    if (QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode))) emit linkOpened(link);
}
