#include "CWinContentController.h"

#include <climits>

#include "WDDeferredDeletion.h"
#include "tsplatform/webbrowser/OleInterfaces.h"

namespace {

VARIANT IntVariant(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// A variant that holds a new system string; VariantClear frees it.
VARIANT TextVariant(const QString& text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()), uint32_t(text.size()));
    return v;
}

// The key of a lookup: the index for no name, the number of a decimal
// name, else the name as text.
VARIANT KeyVariant(const QString& name, int index)
{
    if (name.isEmpty())
        return IntVariant(index);
    bool numeric = false;
    const int number = name.toInt(&numeric, 10);
    return numeric ? IntVariant(number) : TextVariant(name);
}

QString ReadString(HRESULT hr, const WDBstr& text, bool* ok = nullptr)
{
    if (ok)
        *ok = SUCCEEDED(hr);
    return SUCCEEDED(hr) ? text.text() : QString();
}

}  // namespace

IContentController::~IContentController() = default;

CWinContentController::CWinContentController(IHTMLDocument2* document) : mpDocument(document) {}

CWinContentController::~CWinContentController()
{
    if (mpDocument)
        mpDocument->Release();
}

bool CWinContentController::isPositionKey(const QString& name)
{
    bool numeric = false;
    name.toInt(&numeric, 10);
    return name.isEmpty() || numeric;
}

template <class T>
bool CWinContentController::findFirst(const QString& name, REFIID iid, WDComPtr<T>& element) const
{
    element.reset();
    if (!mpDocument)
        return false;
    WDComPtr<IHTMLElementCollection> all;
    if (FAILED(mpDocument->get_all(all.out())) || !all)
        return false;
    VARIANT key = TextVariant(name);
    VARIANT first = IntVariant(0);
    WDComPtr<IDispatch> found;
    const HRESULT hr = all->item(key, first, found.out());
    VariantClear(&key);
    return SUCCEEDED(hr) && found.queryInto(iid, element);
}

bool CWinContentController::findForm(const QString& form, WDComPtr<IHTMLFormElement>& formElement) const
{
    return findFirst(form, IID_IHTMLFormElement, formElement);
}

bool CWinContentController::findElement(const QString& form, const QString& name, int index,
                                        WDComPtr<IDispatch>& element) const
{
    element.reset();
    if (!mpDocument)
        return false;
    VARIANT key = KeyVariant(name, index);
    VARIANT which = IntVariant(index);
    HRESULT hr = E_FAIL;
    if (!form.isEmpty()) {
        WDComPtr<IHTMLFormElement> formElement;
        if (findForm(form, formElement))
            hr = formElement->item(key, which, element.out());
    } else {
        WDComPtr<IHTMLElementCollection> all;
        if (SUCCEEDED(mpDocument->get_all(all.out())) && all)
            hr = all->item(key, which, element.out());
    }
    VariantClear(&key);
    if (FAILED(hr))
        element.reset();
    return bool(element);
}

template <class T>
bool CWinContentController::findAs(const QString& form, const QString& name, int index, REFIID iid,
                                   WDComPtr<T>& element) const
{
    WDComPtr<IDispatch> found;
    element.reset();
    return findElement(form, name, index, found) && found.queryInto(iid, element);
}

bool CWinContentController::findByText(const QString& name, WDComPtr<IHTMLElement>& element) const
{
    return findFirst(name, IID_IHTMLElement, element);
}

QString CWinContentController::getValue(const QString& form, const QString& name, int index)
{
    WDCallScope scope;
    WDComPtr<IHTMLElement> element;
    if (!findAs(form, name, index, IID_IHTMLElement, element))
        return QString();
    WDBstr tag;
    if (SUCCEEDED(element->get_tagName(tag.out())) && tag.text().toLower() == QLatin1String("textarea")) {
        WDBstr text;
        return ReadString(element->get_innerText(text.out()), text);
    }
    WDBstr attribute(QStringLiteral("value"));
    VARIANT value;
    VariantInit(&value);
    QString result;
    if (SUCCEEDED(element->getAttribute(attribute.get(), 0, &value)) && value.vt == VT_BSTR && value.bstrVal)
        result = QString::fromUtf16(value.bstrVal);
    VariantClear(&value);
    return result;
}

void CWinContentController::setValue(const QString& form, const QString& name, const QString& value, int index)
{
    WDCallScope scope;
    WDComPtr<IHTMLElement> element;
    if (!findAs(form, name, index, IID_IHTMLElement, element))
        return;
    WDBstr tag;
    if (SUCCEEDED(element->get_tagName(tag.out())) && tag.text().toLower() == QLatin1String("textarea")) {
        WDBstr text(value);
        element->put_innerText(text.get());
        return;
    }
    WDBstr attribute(QStringLiteral("value"));
    VARIANT v = TextVariant(value);
    element->setAttribute(attribute.get(), v, 1);
    VariantClear(&v);
}

QString CWinContentController::getSelectOption(const QString& form, const QString& name, QString& texts,
                                               int& selectedIndex)
{
    WDCallScope scope;
    WDComPtr<IHTMLSelectElement> select;
    if (!findAs(form, name, 0, IID_IHTMLSelectElement, select))
        return QString();
    LONG length = 0;
    VARIANT_BOOL multiple = VARIANT_FALSE;
    select->get_length(&length);
    select->get_multiple(&multiple);
    auto optionAt = [&select](LONG position, WDComPtr<IHTMLOptionElement>& option) {
        VARIANT at = IntVariant(position);
        VARIANT zero = IntVariant(0);
        WDComPtr<IDispatch> found;
        option.reset();
        return SUCCEEDED(select->item(at, zero, found.out())) && found.queryInto(IID_IHTMLOptionElement, option);
    };
    QString result;
    if (multiple) {
        for (LONG position = 0; position < length; ++position) {
            WDComPtr<IHTMLOptionElement> option;
            if (!optionAt(position, option))
                continue;
            VARIANT_BOOL selected = VARIANT_FALSE;
            WDBstr value, text;
            if (FAILED(option->get_selected(&selected)) || !selected || FAILED(option->get_value(value.out()))
                || FAILED(option->get_text(text.out())))
                continue;
            if (!result.isEmpty())
                result += QLatin1Char(',');
            result += value.text();
            if (!texts.isEmpty())
                texts += QLatin1Char(',');
            texts += text.text();
        }
        return result;
    }
    LONG index = -1;
    if (SUCCEEDED(select->get_selectedIndex(&index)))
        selectedIndex = int(index);
    WDComPtr<IHTMLOptionElement> option;
    WDBstr value, text;
    if (!optionAt(index, option) || FAILED(option->get_value(value.out())) || FAILED(option->get_text(text.out())))
        return QString();
    texts = text.text();
    return value.text();
}

void CWinContentController::setSelectOption(const QString& form, const QString& name, const QString& values)
{
    WDCallScope scope;
    WDComPtr<IHTMLSelectElement> select;
    if (!findAs(form, name, 0, IID_IHTMLSelectElement, select))
        return;
    const QString list = values + QLatin1Char(',');
    LONG length = 0;
    VARIANT_BOOL multiple = VARIANT_FALSE;
    select->get_length(&length);
    select->get_multiple(&multiple);
    for (LONG position = 0; position < length; ++position) {
        VARIANT at = IntVariant(position);
        VARIANT zero = IntVariant(0);
        WDComPtr<IDispatch> found;
        WDComPtr<IHTMLOptionElement> option;
        if (FAILED(select->item(at, zero, found.out())) || !found.queryInto(IID_IHTMLOptionElement, option))
            continue;
        WDBstr value;
        if (FAILED(option->get_value(value.out())))
            continue;
        if (list.contains(value.text() + QLatin1Char(','))) {
            option->put_selected(VARIANT_TRUE);
            if (!multiple)
                break;
        } else {
            option->put_selected(VARIANT_FALSE);
        }
    }
}

QString CWinContentController::getRadioValue(const QString& form, const QString& name)
{
    WDCallScope scope;
    WDComPtr<IHTMLOptionButtonElement> first;
    if (!findAs(form, name, 0, IID_IHTMLOptionButtonElement, first))
        return QString();
    WDBstr type;
    const bool radio = SUCCEEDED(first->get_type(type.out())) && type.text().toLower() == QLatin1String("radio");
    // A number picks one element by position, whatever the index, so its
    // group is that element alone; walking on would never end.
    const int count = isPositionKey(name) ? 1 : INT_MAX;
    QString result;
    for (int n = 0; n < count; ++n) {
        WDComPtr<IHTMLOptionButtonElement> button;
        if (!findAs(form, name, n, IID_IHTMLOptionButtonElement, button))
            break;
        VARIANT_BOOL checked = VARIANT_FALSE;
        WDBstr value;
        if (SUCCEEDED(button->get_checked(&checked)) && checked && SUCCEEDED(button->get_value(value.out()))) {
            if (!result.isEmpty())
                result += QLatin1Char(',');
            result += value.text();
            if (radio)
                break;
        }
    }
    return result;
}

void CWinContentController::setRadioValue(const QString& form, const QString& name, const QString& values)
{
    WDCallScope scope;
    WDComPtr<IHTMLOptionButtonElement> first;
    if (!findAs(form, name, 0, IID_IHTMLOptionButtonElement, first))
        return;
    WDBstr type;
    const bool radio = SUCCEEDED(first->get_type(type.out())) && type.text().toLower() == QLatin1String("radio");
    const QString list = values + QLatin1Char(',');
    const int count = isPositionKey(name) ? 1 : INT_MAX;
    for (int n = 0; n < count; ++n) {
        WDComPtr<IHTMLOptionButtonElement> button;
        if (!findAs(form, name, n, IID_IHTMLOptionButtonElement, button))
            break;
        WDBstr value;
        if (FAILED(button->get_value(value.out())))
            continue;
        // An element without a value counts as found.
        if (value.text().isEmpty() || list.contains(value.text() + QLatin1Char(','))) {
            button->put_checked(VARIANT_TRUE);
            if (radio)
                break;
        } else {
            button->put_checked(VARIANT_FALSE);
        }
    }
}

QString CWinContentController::getInnerHtml(const QString& name, int index)
{
    WDCallScope scope;
    WDComPtr<IHTMLElement> element;
    WDBstr html;
    if (!findAs(QString(), name, index, IID_IHTMLElement, element))
        return QString();
    return ReadString(element->get_innerHTML(html.out()), html);
}

void CWinContentController::setInnerHtml(const QString& name, const QString& html, int index)
{
    WDCallScope scope;
    WDComPtr<IHTMLElement> element;
    if (!findAs(QString(), name, index, IID_IHTMLElement, element))
        return;
    WDBstr text(html);
    element->put_innerHTML(text.get());
}

void CWinContentController::setLinkHref(const QString&, const QString& name, const QString& href)
{
    WDCallScope scope;
    WDComPtr<IHTMLElement> element;
    WDComPtr<IHTMLAnchorElement> anchor;
    if (!findByText(name, element) || !element.queryInto(IID_IHTMLAnchorElement, anchor))
        return;
    WDBstr target(href), self(QStringLiteral("_self"));
    anchor->put_href(target.get());
    anchor->put_target(self.get());
}

void CWinContentController::setInnerText(const QString&, const QString& name, const QString& text)
{
    WDCallScope scope;
    WDComPtr<IHTMLElement> element;
    if (!findByText(name, element))
        return;
    WDBstr value(text);
    element->put_innerText(value.get());
}

void CWinContentController::setStyle(const QString&, const QString& name, const QString& cssText)
{
    WDCallScope scope;
    WDComPtr<IHTMLElement> element;
    WDComPtr<IHTMLStyle> style;
    if (!findByText(name, element) || FAILED(element->get_style(style.out())) || !style)
        return;
    WDBstr text(cssText);
    style->put_cssText(text.get());
}

void CWinContentController::getTitle(QString& title)
{
    WDCallScope scope;
    WDBstr text;
    if (!mpDocument || FAILED(mpDocument->get_title(text.out()))) {
        title.clear();
        return;
    }
    title = text.text();
}

bool CWinContentController::hasElement(const QString& name)
{
    WDCallScope scope;
    WDComPtr<IHTMLElement> element;
    return findAs(QString(), name, 0, IID_IHTMLElement, element);
}

bool CWinContentController::submitForm(const QString& form)
{
    WDCallScope scope;
    WDComPtr<IHTMLFormElement> formElement;
    return findForm(form, formElement) && SUCCEEDED(formElement->submit());
}

IContentController* CWinContentController::getFrameController(const QString& frameName)
{
    WDCallScope scope;
    WDComPtr<IOleContainer> container;
    WDComPtr<IEnumUnknown> objects;
    if (!mpDocument || FAILED(mpDocument->QueryInterface(IID_IOleContainer, container.outVoid())) || !container
        || FAILED(container->EnumObjects(OLECONTF_EMBEDDINGS, objects.out())) || !objects)
        return nullptr;
    for (;;) {
        WDComPtr<IUnknown> object;
        ULONG fetched = 0;
        if (FAILED(objects->Next(1, object.out(), &fetched)) || fetched == 0 || !object)
            return nullptr;
        WDComPtr<IWebBrowser2> browser;
        WDComPtr<IHTMLElement> element;
        WDBstr id;
        if (!object.queryInto(IID_IWebBrowser2, browser) || !object.queryInto(IID_IHTMLElement, element)
            || FAILED(element->get_id(id.out())) || id.text() != frameName)
            continue;
        WDComPtr<IDispatch> frameDocument;
        WDComPtr<IHTMLDocument2> html;
        if (FAILED(browser->get_Document(frameDocument.out())) || !frameDocument.queryInto(IID_IHTMLDocument2, html))
            continue;
        return new CWinContentController(html.detach());
    }
}

QString CWinContentController::getDocumentHtml()
{
    WDCallScope scope;
    WDComPtr<IHTMLElement> body, root;
    WDBstr html;
    if (!mpDocument || FAILED(mpDocument->get_body(body.out())) || !body || FAILED(body->get_parentElement(root.out()))
        || !root)
        return QString();
    return ReadString(root->get_outerHTML(html.out()), html);
}
