// The inline style of one element.
#pragma once

#include <QWebElement>

#include "ComObject.h"
#include "tsplatform/webbrowser/HtmlInterfaces.h"

namespace tsplatform {

class HtmlStyle final : public ComObject, public IHTMLStyle {
public:
    explicit HtmlStyle(const QWebElement& element) : mElement(element) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT put_cssText(BSTR v) override;

private:
    // Private, so outside code can neither delete the object nor put it on the stack; it has to go
    // through Release.
    ~HtmlStyle() override = default;
    // A QWebElement is a handle to the shared DOM element, so changes through this copy show in
    // the page.
    QWebElement mElement;
};

}  // namespace tsplatform
