#include "HtmlElementCollection.h"

#include "HtmlElement.h"

namespace tsplatform {

HRESULT HtmlElementCollection::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLElementCollection)
        return ProvideInterface(static_cast<IHTMLElementCollection*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT HtmlElementCollection::item(VARIANT name, VARIANT index, IDispatch** pdisp)
{
    QList<QWebElement> elements;
    if (!mRoot.isNull()) {
        elements.append(mRoot);
        elements.append(mRoot.findAll(QStringLiteral("*")).toList());
    }
    return HtmlElement::PickItem(elements, name, index, pdisp);
}

}  // namespace tsplatform
