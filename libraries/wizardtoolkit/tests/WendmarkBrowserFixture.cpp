#include "WendmarkBrowserFixture.h"

#include <QUrl>

namespace wdbrowsertest {

QString PagesFolder()
{
    return QStringLiteral(WENDMARK_TEST_PAGES);
}

QString FileUrl(const QString& name)
{
    return QUrl::fromLocalFile(PagesFolder() + QLatin1Char('/') + name).toString();
}

PrivateConfig::PrivateConfig()
    : mConfig("XDG_CONFIG_HOME", mFolder.path().toUtf8().constData()),
      mHttp("http_proxy", nullptr),
      mHttps("https_proxy", nullptr),
      mNo("no_proxy", nullptr)
{
}

void SignalLog::attach(CBrowserWidget* widget)
{
    QObject::connect(widget, &CBrowserWidget::sigBeforeNavigate2, [this](QString url, bool& cancel) {
        before << url;
        if (!cancelBeforeContaining.isEmpty() && url.contains(cancelBeforeContaining))
            cancel = true;
    });
    QObject::connect(widget, &CBrowserWidget::sigDocumentComplete, [this](QString url) { complete << url; });
    QObject::connect(widget, &CBrowserWidget::sigNavigateError, [this](QString url, int status, bool&) {
        errors << QStringLiteral("%1 %2").arg(status).arg(url);
    });
}

bool SignalLog::waitComplete(const QString& part, int count, int timeoutMs) const
{
    return browsertest::WaitUntil([&] { return complete.filter(part).size() >= count; }, timeoutMs);
}

}  // namespace wdbrowsertest
