#pragma once

#include "tsplatform/webbrowser/OleInterfaces.h"

class IWD;

// The client site part: the browser asks it nothing this toolkit answers.
class WDClientSite : public IOleClientSite {
public:
    explicit WDClientSite(IWD* owner) : mpOwner(owner) {}
    virtual ~WDClientSite() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SaveObject() override;
    HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** ppmk) override;
    HRESULT GetContainer(IOleContainer** ppContainer) override;
    HRESULT ShowObject() override;
    HRESULT OnShowWindow(BOOL show) override;
    HRESULT RequestNewObjectLayout() override;

private:
    IWD* mpOwner;
};

// Hands out the authentication part for IAuthenticate, whatever service
// is asked for.
class WDServiceProvider : public IServiceProvider {
public:
    explicit WDServiceProvider(IWD* owner) : mpOwner(owner) {}
    virtual ~WDServiceProvider() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT QueryService(REFGUID guidService, REFIID riid, void** ppv) override;

private:
    IWD* mpOwner;
};

// Answers the browser's proxy challenges with the proxy credentials the
// user gave in the network probe's dialog.
class WDAuthenticate : public IAuthenticate {
public:
    explicit WDAuthenticate(IWD* owner) : mpOwner(owner) {}
    virtual ~WDAuthenticate() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Authenticate(HWND* phwnd, LPWSTR* pszUsername, LPWSTR* pszPassword) override;

private:
    IWD* mpOwner;
};

// The toolkit's COM object for the browser: one reference count for the
// object and its three parts.
class IWD : public IUnknown {
public:
    IWD();
    virtual ~IWD();
    IWD(const IWD&) = delete;
    IWD& operator=(const IWD&) = delete;

    // The process's one object, made on first use; it lives until the
    // process ends.
    static IWD* instance();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    WDClientSite* clientSite() const { return mpClientSite; }
    WDServiceProvider* serviceProvider() const { return mpServiceProvider; }
    WDAuthenticate* authenticate() const { return mpAuthenticate; }

private:
    ULONG mReferences = 1;
    WDClientSite* mpClientSite;
    WDServiceProvider* mpServiceProvider;
    WDAuthenticate* mpAuthenticate;
};
