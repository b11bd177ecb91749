#include "IWD.h"

#include <cstring>
#include <memory>

#include "WDStartupProbes.h"

namespace {

// A zero-terminated copy in task memory, which the browser frees.
LPWSTR TaskMemCopy(const QString& text)
{
    const size_t bytes = (size_t(text.size()) + 1) * sizeof(char16_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy) {
        std::memcpy(copy, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        copy[text.size()] = 0;
    }
    return copy;
}

}  // namespace

IWD::IWD()
    : mpClientSite(new WDClientSite(this)),
      mpServiceProvider(new WDServiceProvider(this)),
      mpAuthenticate(new WDAuthenticate(this))
{
}

IWD::~IWD()
{
    delete mpClientSite;
    delete mpServiceProvider;
    delete mpAuthenticate;
}

IWD* IWD::instance()
{
    // Its count of 1 is never given up; the holder destroys it at exit.
    static std::unique_ptr<IWD> theObject(new IWD());
    return theObject.get();
}

HRESULT IWD::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (riid == IID_IUnknown)
        *ppv = static_cast<IUnknown*>(this);
    else if (riid == IID_IServiceProvider)
        *ppv = static_cast<IServiceProvider*>(mpServiceProvider);
    else if (riid == IID_IOleClientSite)
        *ppv = static_cast<IOleClientSite*>(mpClientSite);
    else if (riid == IID_IAuthenticate)
        *ppv = static_cast<IAuthenticate*>(mpAuthenticate);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG IWD::AddRef()
{
    return ++mReferences;
}

ULONG IWD::Release()
{
    const ULONG left = --mReferences;
    if (left == 0)
        delete this;
    return left;
}

HRESULT WDClientSite::QueryInterface(REFIID riid, void** ppv) { return mpOwner->QueryInterface(riid, ppv); }
ULONG WDClientSite::AddRef() { return mpOwner->AddRef(); }
ULONG WDClientSite::Release() { return mpOwner->Release(); }
HRESULT WDClientSite::SaveObject() { return E_NOTIMPL; }
HRESULT WDClientSite::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }
HRESULT WDClientSite::GetContainer(IOleContainer**) { return E_NOTIMPL; }
HRESULT WDClientSite::ShowObject() { return S_OK; }
HRESULT WDClientSite::OnShowWindow(BOOL) { return E_NOTIMPL; }
HRESULT WDClientSite::RequestNewObjectLayout() { return E_NOTIMPL; }

HRESULT WDServiceProvider::QueryInterface(REFIID riid, void** ppv) { return mpOwner->QueryInterface(riid, ppv); }
ULONG WDServiceProvider::AddRef() { return mpOwner->AddRef(); }
ULONG WDServiceProvider::Release() { return mpOwner->Release(); }

HRESULT WDServiceProvider::QueryService(REFGUID, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_INVALIDARG;
    if (riid == IID_IAuthenticate) {
        *ppv = static_cast<IAuthenticate*>(mpOwner->authenticate());
        mpOwner->AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT WDAuthenticate::QueryInterface(REFIID riid, void** ppv) { return mpOwner->QueryInterface(riid, ppv); }
ULONG WDAuthenticate::AddRef() { return mpOwner->AddRef(); }
ULONG WDAuthenticate::Release() { return mpOwner->Release(); }

HRESULT WDAuthenticate::Authenticate(HWND* phwnd, LPWSTR* pszUsername, LPWSTR* pszPassword)
{
    if (!phwnd || !pszUsername || !pszPassword)
        return E_INVALIDARG;
    *phwnd = nullptr;
    *pszUsername = nullptr;
    *pszPassword = nullptr;
    LPWSTR user = TaskMemCopy(gProxyUserName);
    LPWSTR password = TaskMemCopy(gProxyPassword);
    if (!user || !password) {
        CoTaskMemFree(user);
        CoTaskMemFree(password);
        return E_OUTOFMEMORY;
    }
    *pszUsername = user;
    *pszPassword = password;
    return S_OK;
}
