#include "CWinWebBrowserControl.h"

#include "WDModuleState.h"
#include "WDStartupProbes.h"

namespace {
const int kKeyFirst = 0x0100;
const int kKeyLast = 0x0109;
const int kBackspace = 0x08;
const int kLeft = 0x25;
const int kDown = 0x28;
}  // namespace

CWinWebBrowserControl::CWinWebBrowserControl(QWidget* parent, Qt::WindowFlags flags) : AxWidget(parent, flags) {}

bool CWinWebBrowserControl::translateKeyEvent(int message, int keycode) const
{
    if (message >= kKeyFirst && message <= kKeyLast && (keycode < kLeft || keycode > kDown)
        && !(message == tsplatform::WM_KEYDOWN && keycode == kBackspace))
        return true;
    return AxWidget::translateKeyEvent(message, keycode);
}

bool CWinWebBrowserControl::discoveredProxy(QString& host, int& port) const
{
    // The host window waits for discovery before its own navigations; a
    // request that comes earlier (a page's) waits here, without running
    // events inside the browser's request.
    blockUntilProxyDiscovered();
    if (gProxyType.load(std::memory_order_acquire) != 1 || gProxyHostBuffer == nullptr)
        return false;
    host = QString::fromUtf16(gProxyHostBuffer);
    // A bracketed IPv6 address is Qt's proxy host without its brackets.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    port = gProxyPort;
    return true;
}
