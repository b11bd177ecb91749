// Every element of one document in document order, the html element first.
#pragma once

#include <QWebElement>

#include "ComObject.h"
#include "tsplatform/webbrowser/HtmlInterfaces.h"

namespace tsplatform {

class HtmlElementCollection final : public ComObject, public IHTMLElementCollection {
public:
    explicit HtmlElementCollection(const QWebElement& root) : mRoot(root) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT item(VARIANT name, VARIANT index, IDispatch** pdisp) override;

private:
    ~HtmlElementCollection() override = default;
    QWebElement mRoot;
};

}  // namespace tsplatform
