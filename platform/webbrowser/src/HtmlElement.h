// One element of a shown document. It answers the element interfaces that
// its kind has: every element IHTMLElement; a form, select, option, radio
// button or check box, link and body also their own; a frame or inline
// frame IWebBrowser2 for the document it shows.
#pragma once

#include <QList>
#include <QWebElement>

#include "ComObject.h"
#include "tsplatform/webbrowser/HtmlInterfaces.h"
#include "tsplatform/webbrowser/OleInterfaces.h"

class QWebFrame;

namespace tsplatform {

class HtmlElement final : public ComObject,
                          public IHTMLElement,
                          public IHTMLFormElement,
                          public IHTMLSelectElement,
                          public IHTMLOptionElement,
                          public IHTMLOptionButtonElement,
                          public IHTMLAnchorElement,
                          public IHTMLBodyElement,
                          public IWebBrowser2 {
public:
    explicit HtmlElement(const QWebElement& element);

    // A new element object as IDispatch, or null for a null element.
    static IDispatch* Create(const QWebElement& element);
    // The element a collection's item picks from the given list.
    static HRESULT PickItem(const QList<QWebElement>& elements, const VARIANT& name, const VARIANT& index,
                            IDispatch** pdisp);
    // The frame that a frame or inline frame element shows; null otherwise.
    static QWebFrame* ContentFrame(const QWebElement& element);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    // IHTMLElement
    HRESULT get_tagName(BSTR* p) override;
    HRESULT get_id(BSTR* p) override;
    HRESULT get_innerText(BSTR* p) override;
    HRESULT put_innerText(BSTR v) override;
    HRESULT get_innerHTML(BSTR* p) override;
    HRESULT put_innerHTML(BSTR v) override;
    HRESULT get_outerHTML(BSTR* p) override;
    HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) override;
    HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) override;
    HRESULT get_style(IHTMLStyle** p) override;
    HRESULT get_parentElement(IHTMLElement** p) override;

    // IHTMLFormElement and IHTMLSelectElement share item by kind.
    HRESULT item(VARIANT name, VARIANT index, IDispatch** pdisp) override;
    HRESULT submit() override;

    // IHTMLSelectElement
    HRESULT get_length(LONG* p) override;
    HRESULT get_multiple(VARIANT_BOOL* p) override;
    HRESULT get_selectedIndex(LONG* p) override;

    // IHTMLOptionElement and IHTMLOptionButtonElement
    HRESULT get_selected(VARIANT_BOOL* p) override;
    HRESULT put_selected(VARIANT_BOOL v) override;
    HRESULT get_value(BSTR* p) override;
    HRESULT get_text(BSTR* p) override;
    HRESULT get_type(BSTR* p) override;
    HRESULT get_checked(VARIANT_BOOL* p) override;
    HRESULT put_checked(VARIANT_BOOL v) override;

    // IHTMLAnchorElement
    HRESULT put_href(BSTR v) override;
    HRESULT put_target(BSTR v) override;

    // IHTMLBodyElement
    HRESULT put_scroll(BSTR v) override;

    // IWebBrowser2
    HRESULT get_Document(IDispatch** ppDisp) override;

private:
    ~HtmlElement() override = default;
    bool isTag(const char* tag) const;
    bool isOptionButton() const;
    QList<QWebElement> formControls() const;
    HRESULT getStringProperty(const char* property, BSTR* p);
    HRESULT getBoolProperty(const char* property, VARIANT_BOOL* p);
    HRESULT getLongProperty(const char* property, LONG* p);
    HRESULT setBoolProperty(const char* property, VARIANT_BOOL v);

    QWebElement mElement;
};

}  // namespace tsplatform
