/*
 * Sets an element's inline style by running a one-line script on the element, with the caller's
 * text passed through ScriptLiteral before it enters the script.
 */
#include "HtmlStyle.h"

#include "DomText.h"

namespace tsplatform {

HRESULT HtmlStyle::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLStyle)
        return ProvideInterface(static_cast<IHTMLStyle*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT HtmlStyle::put_cssText(BSTR v)
{
    // Assigning cssText replaces the whole inline style, so earlier inline properties are lost.
    RunOnElement(mElement, QStringLiteral("this.style.cssText = %1;").arg(ScriptLiteral(FromBstr(v))));
    return S_OK;
}

}  // namespace tsplatform
