#include "HtmlDocument.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWebPage>

#include "DomText.h"
#include "EmbeddingEnumerator.h"
#include "HtmlElement.h"
#include "HtmlElementCollection.h"

namespace tsplatform {

IDispatch* HtmlDocument::Create(QWebFrame* frame)
{
    // An inline frame's url() stays empty; its base is its document's.
    if (!frame || (frame->url().isEmpty() && frame->baseUrl().isEmpty()) || frame->documentElement().isNull())
        return nullptr;
    return static_cast<IDispatch*>(static_cast<IHTMLDocument2*>(new HtmlDocument(frame)));
}

HtmlDocument::HtmlDocument(QWebFrame* frame) : mFrame(frame), mRoot(frame->documentElement()) {}

bool HtmlDocument::shown() const
{
    return mFrame && mFrame->documentElement() == mRoot;
}

HRESULT HtmlDocument::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLDocument2)
        return ProvideInterface(static_cast<IHTMLDocument2*>(this), ppv);
    if (riid == IID_IOleContainer)
        return ProvideInterface(static_cast<IOleContainer*>(this), ppv);
    if (riid == IID_IOleCommandTarget)
        return ProvideInterface(static_cast<IOleCommandTarget*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT HtmlDocument::get_all(IHTMLElementCollection** p)
{
    if (!p)
        return E_POINTER;
    *p = nullptr;
    if (!shown())
        return E_FAIL;
    *p = new HtmlElementCollection(this);
    return S_OK;
}

double HtmlDocument::elementsVersion() const
{
    // A mutation observer of the document's own, found again by a property
    // of the document, counts the changes that add or take away elements
    // (text alone does not count). Without one (a page that took
    // MutationObserver away) there is no count.
    const QVariant version = RunOnElement(mRoot, QStringLiteral(
        "(function(d) {"
        " function elementsIn(records) {"
        "  for (var i = 0; i < records.length; ++i) {"
        "   var lists = [records[i].addedNodes, records[i].removedNodes];"
        "   for (var j = 0; j < 2; ++j) for (var k = 0; k < lists[j].length; ++k)"
        "    if (lists[j][k].nodeType == 1) return true; }"
        "  return false; }"
        " var w = d.__tsplatformElementWatch;"
        " if (!w) {"
        "  w = {version: 1};"
        "  w.observer = new MutationObserver(function(r) { if (elementsIn(r)) ++w.version; });"
        "  w.observer.observe(d, {childList: true, subtree: true});"
        "  Object.defineProperty(d, '__tsplatformElementWatch', {value: w}); }"
        " if (elementsIn(w.observer.takeRecords())) ++w.version;"
        " return w.version; })(this.ownerDocument)"));
    return version.type() == QVariant::Double || version.type() == QVariant::Int ? version.toDouble() : -1;
}

QWebElement HtmlDocument::elementAt(long position)
{
    if (!shown()) {
        mElements = QWebElementCollection();
        mElementsVersion = -1;
        return QWebElement();
    }
    if (position <= 0)
        return position == 0 ? mRoot : QWebElement();
    // The engine's own list: taking it whole as QWebElement objects would
    // cost far more than the search itself on a large page.
    const double version = elementsVersion();
    if (version < 0 || version != mElementsVersion) {
        mElements = mRoot.findAll(QStringLiteral("*"));
        mElementsVersion = version;
    }
    return position - 1 < mElements.count() ? mElements.at(static_cast<int>(position - 1)) : QWebElement();
}

HRESULT HtmlDocument::get_body(IHTMLElement** p)
{
    if (!p)
        return E_POINTER;
    *p = nullptr;
    if (!shown())
        return E_FAIL;
    // A frameset document's body is its frameset, as scripts see it.
    QWebElement body = mRoot.findFirst(QStringLiteral("body"));
    if (body.isNull())
        body = mRoot.findFirst(QStringLiteral("frameset"));
    if (!body.isNull())
        *p = new HtmlElement(body);
    return S_OK;
}

HRESULT HtmlDocument::get_title(BSTR* p)
{
    if (!p)
        return E_POINTER;
    *p = nullptr;
    if (!shown())
        return E_FAIL;
    return PutOutString(p, mFrame->title());
}

HRESULT HtmlDocument::EnumObjects(DWORD flags, IEnumUnknown** ppenum)
{
    if (!ppenum)
        return E_POINTER;
    *ppenum = nullptr;
    if (!shown())
        return E_FAIL;
    auto* objects = new EmbeddingEnumerator();
    if (flags & OLECONTF_EMBEDDINGS) {
        for (QWebFrame* child : mFrame->childFrames()) {
            const QWebElement owner = child->ownerElement();
            if (owner.isNull())
                continue;
            IDispatch* element = HtmlElement::Create(owner);
            objects->append(element);
            element->Release();
        }
    }
    *ppenum = objects;
    return S_OK;
}

HRESULT HtmlDocument::Exec(const GUID* group, DWORD cmdId, DWORD, VARIANT*, VARIANT*)
{
    if (group || cmdId != OLECMDID_PRINT)
        return OLECMDERR_E_NOTSUPPORTED;
    if (!shown())
        return E_FAIL;
    QPrinter printer;
    QPrintDialog dialog(&printer, mFrame->page() ? mFrame->page()->view() : nullptr);
    if (dialog.exec() == QDialog::Accepted && mFrame)
        mFrame->print(&printer);
    return S_OK;
}

}  // namespace tsplatform
