#pragma once

#include "tsplatform/webbrowser/AxWidget.h"

// The browser control's container with the wizard's keyboard rule: the
// browser gets every key except a Backspace press (no history step back
// outside a text field); arrows keep the container's own decision. Its web
// pages take the proxy that the toolkit's start-up discovery found (as the
// web-service queries do) when the user names no manual proxy.
class CWinWebBrowserControl : public tsplatform::AxWidget {
    Q_OBJECT
public:
    explicit CWinWebBrowserControl(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool translateKeyEvent(int message, int keycode) const override;
    bool discoveredProxy(QString& host, int& port) const override;
};
