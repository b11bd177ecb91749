// Every element of one document in document order, the html element first.
#pragma once

#include "ComObject.h"
#include "tsplatform/webbrowser/HtmlInterfaces.h"

namespace tsplatform {

class HtmlDocument;

class HtmlElementCollection final : public ComObject, public IHTMLElementCollection {
public:
    // Keeps a reference to the document, whose element list it uses.
    explicit HtmlElementCollection(HtmlDocument* document);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT item(VARIANT name, VARIANT index, IDispatch** pdisp) override;

private:
    ~HtmlElementCollection() override;
    HtmlDocument* mDocument;
};

}  // namespace tsplatform
