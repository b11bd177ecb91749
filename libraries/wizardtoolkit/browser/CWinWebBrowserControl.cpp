#include "CWinWebBrowserControl.h"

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
