// The browser of one frame, as the navigation events name it.
#pragma once

#include <QPointer>
#include <QWebFrame>

#include "ComObject.h"
#include "tsplatform/webbrowser/OleInterfaces.h"

namespace tsplatform {

class FrameBrowser final : public ComObject, public IWebBrowser2 {
public:
    explicit FrameBrowser(QWebFrame* frame) : mFrame(frame) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT get_Document(IDispatch** ppDisp) override;

private:
    ~FrameBrowser() override = default;
    QPointer<QWebFrame> mFrame;
};

}  // namespace tsplatform
