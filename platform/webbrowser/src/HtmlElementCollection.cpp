#include "HtmlElementCollection.h"

#include "DomText.h"
#include "HtmlDocument.h"
#include "HtmlElement.h"

namespace tsplatform {

namespace {

// A CSS string of any text: every character but letters and digits escaped.
QString CssString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (uint c : text.toUcs4()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += QChar(char16_t(c));
        else
            out += QStringLiteral("\\%1 ").arg(c, 0, 16);
    }
    return out + QLatin1Char('"');
}

}  // namespace

HtmlElementCollection::HtmlElementCollection(HtmlDocument* document) : mDocument(document)
{
    static_cast<IHTMLDocument2*>(mDocument)->AddRef();
}

HtmlElementCollection::~HtmlElementCollection()
{
    static_cast<IHTMLDocument2*>(mDocument)->Release();
}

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
    if (name.vt == VT_I4) {
        if (!pdisp)
            return E_POINTER;
        *pdisp = nullptr;
        const QWebElement element = mDocument->elementAt(name.lVal);
        if (!element.isNull())
            *pdisp = HtmlElement::Create(element);
        return S_OK;
    }
    if (name.vt != VT_BSTR)
        return HtmlElement::PickItem(QList<QWebElement>(), name, index, pdisp);
    // By name or id: the engine's own search finds the candidates (the html
    // element aside), which the pick then checks exactly as it does a list.
    QList<QWebElement> candidates;
    const QWebElement root = mDocument->root();
    const QString key = FromBstr(name.bstrVal);
    if (root.isNull() || key.isEmpty())
        return HtmlElement::PickItem(candidates, name, index, pdisp);
    const QString selector = QStringLiteral("[id=%1],[name=%1]").arg(CssString(key));
    candidates.append(root);
    // The first of a name, the usual ask, needs the search only up to it.
    if (index.vt == VT_EMPTY || (index.vt == VT_I4 && index.lVal == 0)) {
        const QWebElement first = root.findFirst(selector);
        if (first.isNull())
            return HtmlElement::PickItem(candidates, name, index, pdisp);
        candidates.append(first);
        const HRESULT picked = HtmlElement::PickItem(candidates, name, index, pdisp);
        if (picked != S_OK || (pdisp && *pdisp))
            return picked;
        candidates.removeLast();
    }
    candidates.append(root.findAll(selector).toList());
    return HtmlElement::PickItem(candidates, name, index, pdisp);
}

}  // namespace tsplatform
