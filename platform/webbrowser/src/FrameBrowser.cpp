#include "FrameBrowser.h"

#include "HtmlDocument.h"

namespace tsplatform {

HRESULT FrameBrowser::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWebBrowser2)
        return ProvideInterface(static_cast<IWebBrowser2*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT FrameBrowser::get_Document(IDispatch** ppDisp)
{
    if (!ppDisp)
        return E_POINTER;
    *ppDisp = HtmlDocument::Create(mFrame);
    return *ppDisp ? S_OK : E_FAIL;
}

}  // namespace tsplatform
