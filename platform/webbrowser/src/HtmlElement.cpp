#include "HtmlElement.h"

#include <QWebFrame>

#include "DomText.h"
#include "HtmlDocument.h"
#include "HtmlStyle.h"

namespace tsplatform {

namespace {

IDispatch* AsDispatch(HtmlElement* element)
{
    return static_cast<IDispatch*>(static_cast<IHTMLElement*>(element));
}

bool SameName(const QWebElement& element, const QString& name)
{
    return element.attribute(QStringLiteral("id")) == name || element.attribute(QStringLiteral("name")) == name;
}

}  // namespace

HtmlElement::HtmlElement(const QWebElement& element) : mElement(element) {}

IDispatch* HtmlElement::Create(const QWebElement& element)
{
    if (element.isNull())
        return nullptr;
    return AsDispatch(new HtmlElement(element));
}

HRESULT HtmlElement::PickItem(const QList<QWebElement>& elements, const VARIANT& name, const VARIANT& index,
                              IDispatch** pdisp)
{
    if (!pdisp)
        return E_POINTER;
    *pdisp = nullptr;
    if (name.vt == VT_I4) {
        if (name.lVal >= 0 && name.lVal < elements.size())
            *pdisp = Create(elements.at(name.lVal));
        return S_OK;
    }
    if (name.vt != VT_BSTR)
        return E_INVALIDARG;
    LONG wanted = 0;
    if (index.vt == VT_I4)
        wanted = index.lVal;
    else if (index.vt != VT_EMPTY)
        return E_INVALIDARG;
    if (wanted < 0)
        return S_OK;
    // Past the last element of the name there is nothing, also when only one
    // element bears it: callers walk a group until the lookup comes back empty.
    const QString key = FromBstr(name.bstrVal);
    // No element bears the empty name (one without an id would match it).
    if (key.isEmpty())
        return S_OK;
    LONG seen = 0;
    for (const QWebElement& element : elements) {
        if (!SameName(element, key))
            continue;
        if (seen++ == wanted) {
            *pdisp = Create(element);
            break;
        }
    }
    return S_OK;
}

QWebFrame* HtmlElement::ContentFrame(const QWebElement& element)
{
    QWebFrame* frame = element.webFrame();
    if (!frame)
        return nullptr;
    const QString tag = element.tagName().toLower();
    if (tag != QLatin1String("iframe") && tag != QLatin1String("frame"))
        return nullptr;
    for (QWebFrame* child : frame->childFrames()) {
        if (child->ownerElement() == element)
            return child;
    }
    return nullptr;
}

bool HtmlElement::isTag(const char* tag) const
{
    return mElement.tagName().compare(QLatin1String(tag), Qt::CaseInsensitive) == 0;
}

bool HtmlElement::isOptionButton() const
{
    if (!isTag("input"))
        return false;
    const QString type = RunOnElement(mElement, QStringLiteral("this.type")).toString().toLower();
    return type == QLatin1String("radio") || type == QLatin1String("checkbox");
}

HRESULT HtmlElement::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLElement)
        return ProvideInterface(static_cast<IHTMLElement*>(this), ppv);
    if (riid == IID_IHTMLFormElement && isTag("form"))
        return ProvideInterface(static_cast<IHTMLFormElement*>(this), ppv);
    if (riid == IID_IHTMLSelectElement && isTag("select"))
        return ProvideInterface(static_cast<IHTMLSelectElement*>(this), ppv);
    if (riid == IID_IHTMLOptionElement && isTag("option"))
        return ProvideInterface(static_cast<IHTMLOptionElement*>(this), ppv);
    if (riid == IID_IHTMLOptionButtonElement && isOptionButton())
        return ProvideInterface(static_cast<IHTMLOptionButtonElement*>(this), ppv);
    if (riid == IID_IHTMLAnchorElement && isTag("a"))
        return ProvideInterface(static_cast<IHTMLAnchorElement*>(this), ppv);
    if (riid == IID_IHTMLBodyElement && isTag("body"))
        return ProvideInterface(static_cast<IHTMLBodyElement*>(this), ppv);
    if (riid == IID_IWebBrowser2 && ContentFrame(mElement))
        return ProvideInterface(static_cast<IWebBrowser2*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT HtmlElement::getStringProperty(const char* property, BSTR* p)
{
    if (!p)
        return E_POINTER;
    *p = nullptr;
    const QVariant v = RunOnElement(mElement, QStringLiteral("this.%1").arg(QLatin1String(property)));
    if (!v.isValid() || v.isNull())
        return E_FAIL;
    return PutOutString(p, v.toString());
}

HRESULT HtmlElement::getBoolProperty(const char* property, VARIANT_BOOL* p)
{
    if (!p)
        return E_POINTER;
    const QVariant v = RunOnElement(mElement, QStringLiteral("this.%1").arg(QLatin1String(property)));
    if (v.type() != QVariant::Bool)
        return E_FAIL;
    *p = v.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT HtmlElement::getLongProperty(const char* property, LONG* p)
{
    if (!p)
        return E_POINTER;
    const QVariant v = RunOnElement(mElement, QStringLiteral("this.%1").arg(QLatin1String(property)));
    if (!v.isValid())
        return E_FAIL;
    *p = LONG(v.toDouble());
    return S_OK;
}

HRESULT HtmlElement::setBoolProperty(const char* property, VARIANT_BOOL v)
{
    RunOnElement(mElement, QStringLiteral("this.%1 = %2;")
                               .arg(QLatin1String(property), v ? QStringLiteral("true") : QStringLiteral("false")));
    return S_OK;
}

HRESULT HtmlElement::get_tagName(BSTR* p)
{
    return PutOutString(p, mElement.tagName());
}

HRESULT HtmlElement::get_id(BSTR* p)
{
    return PutOutString(p, mElement.attribute(QStringLiteral("id")));
}

HRESULT HtmlElement::get_innerText(BSTR* p)
{
    // A text area's text is its value; WebKit's plain text of it is empty.
    if (isTag("textarea"))
        return getStringProperty("value", p);
    return PutOutString(p, mElement.toPlainText());
}

HRESULT HtmlElement::put_innerText(BSTR v)
{
    if (isTag("textarea"))
        RunOnElement(mElement, QStringLiteral("this.value = %1;").arg(ScriptLiteral(FromBstr(v))));
    else
        mElement.setPlainText(FromBstr(v));
    return S_OK;
}

HRESULT HtmlElement::get_innerHTML(BSTR* p)
{
    return PutOutString(p, mElement.toInnerXml());
}

HRESULT HtmlElement::put_innerHTML(BSTR v)
{
    mElement.setInnerXml(FromBstr(v));
    return S_OK;
}

HRESULT HtmlElement::get_outerHTML(BSTR* p)
{
    // The markup as the browser holds it now: what a field holds (typed or
    // set by a page) goes into the markup of a copy, as value, text,
    // checked and selected. A password stays as the markup has it.
    const QVariant html = RunOnElement(mElement, QStringLiteral(
        "(function(e) {"
        " var c = e.cloneNode(true), s = 'input,textarea,option';"
        " var from = [e].concat(Array.prototype.slice.call(e.querySelectorAll(s)));"
        " var to = [c].concat(Array.prototype.slice.call(c.querySelectorAll(s)));"
        " if (from.length != to.length) return null;"
        " for (var i = 0; i < from.length; ++i) {"
        "  var f = from[i], t = to[i], tag = f.tagName.toLowerCase(), type = String(f.type || '').toLowerCase();"
        "  if (tag == 'textarea') t.textContent = f.value;"
        "  else if (tag == 'option') { if (f.selected) t.setAttribute('selected', ''); else t.removeAttribute('selected'); }"
        "  else if (tag == 'input' && (type == 'radio' || type == 'checkbox')) {"
        "   if (f.checked) t.setAttribute('checked', ''); else t.removeAttribute('checked'); }"
        "  else if (tag == 'input' && type != 'password' && type != 'file') t.setAttribute('value', f.value);"
        " }"
        " return c.outerHTML; })(this)"));
    if (html.type() == QVariant::String)
        return PutOutString(p, html.toString());
    return PutOutString(p, mElement.toOuterXml());
}

HRESULT HtmlElement::getAttribute(BSTR name, LONG, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    const QString key = FromBstr(name);
    if (key.isEmpty())
        return E_INVALIDARG;
    // The property as a script sees it, else the markup's attribute.
    const QVariant v = RunOnElement(mElement, QStringLiteral("(function(e, k) { var v = e[k];"
                                                             " return (v === undefined || v === null"
                                                             " || typeof v === 'object' || typeof v === 'function')"
                                                             " ? null : v; })(this, %1)")
                                                  .arg(ScriptLiteral(key)));
    if (v.type() == QVariant::Bool) {
        value->vt = VT_BOOL;
        value->boolVal = v.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (v.type() == QVariant::Double || v.type() == QVariant::Int) {
        value->vt = VT_I4;
        value->lVal = LONG(v.toDouble());
    } else if (v.type() == QVariant::String) {
        value->vt = VT_BSTR;
        value->bstrVal = NewBstr(v.toString());
    } else if (mElement.hasAttribute(key)) {
        value->vt = VT_BSTR;
        value->bstrVal = NewBstr(mElement.attribute(key));
    }
    return S_OK;
}

HRESULT HtmlElement::setAttribute(BSTR name, VARIANT value, LONG)
{
    const QString key = FromBstr(name);
    if (key.isEmpty())
        return E_INVALIDARG;
    QString text;
    switch (value.vt) {
    case VT_BSTR:
        text = FromBstr(value.bstrVal);
        break;
    case VT_I4:
        text = QString::number(value.lVal);
        break;
    case VT_BOOL:
        text = value.boolVal ? QStringLiteral("true") : QStringLiteral("false");
        break;
    default:
        return E_INVALIDARG;
    }
    // A property of the element (a field's value) is set as a script would,
    // and the markup's attribute with it, as the page's markup shows them
    // merged; anything else becomes an attribute of the markup only.
    RunOnElement(
        mElement, QStringLiteral("(function(e, k, v) { if (k in e && typeof e[k] !== 'function'"
                                 " && typeof e[k] !== 'object') { e[k] = v; return true; } return false; })"
                                 "(this, %1, %2)")
                      .arg(ScriptLiteral(key), ScriptLiteral(text)));
    mElement.setAttribute(key, text);
    return S_OK;
}

HRESULT HtmlElement::get_style(IHTMLStyle** p)
{
    if (!p)
        return E_POINTER;
    *p = new HtmlStyle(mElement);
    return S_OK;
}

HRESULT HtmlElement::get_parentElement(IHTMLElement** p)
{
    if (!p)
        return E_POINTER;
    const QWebElement parent = mElement.parent();
    *p = parent.isNull() ? nullptr : static_cast<IHTMLElement*>(new HtmlElement(parent));
    return S_OK;
}

QList<QWebElement> HtmlElement::formControls() const
{
    QList<QWebElement> controls;
    const QWebElementCollection found =
        mElement.findAll(QStringLiteral("button, fieldset, input, object, output, select, textarea"));
    for (const QWebElement& control : found) {
        // Image buttons are no controls of a form's collection.
        if (control.tagName().compare(QLatin1String("input"), Qt::CaseInsensitive) == 0
            && control.attribute(QStringLiteral("type")).compare(QLatin1String("image"), Qt::CaseInsensitive) == 0)
            continue;
        controls.append(control);
    }
    return controls;
}

HRESULT HtmlElement::item(VARIANT name, VARIANT index, IDispatch** pdisp)
{
    if (isTag("form"))
        return PickItem(formControls(), name, index, pdisp);
    if (isTag("select")) {
        if (!pdisp)
            return E_POINTER;
        *pdisp = nullptr;
        if (name.vt != VT_I4)
            return E_INVALIDARG;
        return PickItem(mElement.findAll(QStringLiteral("option")).toList(), name, index, pdisp);
    }
    return E_NOTIMPL;
}

HRESULT HtmlElement::submit()
{
    // The prototype's submit, so that a control named "submit" cannot hide it.
    const QVariant v = RunOnElement(mElement, QStringLiteral("HTMLFormElement.prototype.submit.call(this); true"));
    return v.toBool() ? S_OK : E_FAIL;
}

HRESULT HtmlElement::get_length(LONG* p)
{
    return getLongProperty("length", p);
}

HRESULT HtmlElement::get_multiple(VARIANT_BOOL* p)
{
    return getBoolProperty("multiple", p);
}

HRESULT HtmlElement::get_selectedIndex(LONG* p)
{
    return getLongProperty("selectedIndex", p);
}

HRESULT HtmlElement::get_selected(VARIANT_BOOL* p)
{
    return getBoolProperty("selected", p);
}

HRESULT HtmlElement::put_selected(VARIANT_BOOL v)
{
    return setBoolProperty("selected", v);
}

HRESULT HtmlElement::get_value(BSTR* p)
{
    return getStringProperty("value", p);
}

HRESULT HtmlElement::get_text(BSTR* p)
{
    return getStringProperty("text", p);
}

HRESULT HtmlElement::get_type(BSTR* p)
{
    return getStringProperty("type", p);
}

HRESULT HtmlElement::get_checked(VARIANT_BOOL* p)
{
    return getBoolProperty("checked", p);
}

HRESULT HtmlElement::put_checked(VARIANT_BOOL v)
{
    return setBoolProperty("checked", v);
}

HRESULT HtmlElement::put_href(BSTR v)
{
    mElement.setAttribute(QStringLiteral("href"), FromBstr(v));
    return S_OK;
}

HRESULT HtmlElement::put_target(BSTR v)
{
    mElement.setAttribute(QStringLiteral("target"), FromBstr(v));
    return S_OK;
}

namespace {

// The frame keeps a scroll-bar policy for the views of its next documents
// too; the one the body asked for belongs to that body's document. The view
// that shows it keeps the policy it was given, so the policy goes back to
// the default as soon as the frame starts loading anything else.
void ScrollBarsFollowTheDocument(QWebFrame* frame)
{
    static const char* const kFollowed = "tsplatformScrollFollowsDocument";
    if (frame->property(kFollowed).toBool())
        return;
    frame->setProperty(kFollowed, true);
    QObject::connect(frame, &QWebFrame::loadStarted, frame, [frame] {
        frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAsNeeded);
        frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAsNeeded);
    });
}

}  // namespace

HRESULT HtmlElement::put_scroll(BSTR v)
{
    const QString value = FromBstr(v);
    mElement.setAttribute(QStringLiteral("scroll"), value);
    // WebKit ignores the attribute; the frame's scroll bars follow it here.
    QWebFrame* frame = mElement.webFrame();
    if (frame && frame->documentElement().findFirst(QStringLiteral("body")) == mElement) {
        const Qt::ScrollBarPolicy policy =
            value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        ScrollBarsFollowTheDocument(frame);
        frame->setScrollBarPolicy(Qt::Vertical, policy);
        frame->setScrollBarPolicy(Qt::Horizontal, policy);
    }
    return S_OK;
}

HRESULT HtmlElement::get_Document(IDispatch** ppDisp)
{
    if (!ppDisp)
        return E_POINTER;
    *ppDisp = HtmlDocument::Create(ContentFrame(mElement));
    return *ppDisp ? S_OK : E_FAIL;
}

}  // namespace tsplatform
