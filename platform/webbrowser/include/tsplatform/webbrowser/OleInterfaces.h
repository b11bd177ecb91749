// The OLE and browser-control interfaces of the browser hosting, with only
// the methods its users call.
#pragma once

#include "tsplatform/webbrowser/ComBase.h"

inline constexpr QUuid IID_IServiceProvider{0x826B5BAC, 0x47E7, 0x42A5, 0x9E, 0xDF, 0xA3, 0x01, 0x13, 0xF2, 0x79, 0x29};
inline constexpr QUuid IID_IProfferService{0x0325F973, 0xBED2, 0x4D14, 0x83, 0x08, 0x30, 0x94, 0x81, 0x1F, 0x0D, 0xF0};
// The proffer service is asked for under its own interface id.
inline constexpr QUuid SID_SProfferService = IID_IProfferService;
inline constexpr QUuid IID_IAuthenticate{0xF2D8DF6A, 0xE3DB, 0x4B4C, 0x9C, 0xBD, 0x97, 0x67, 0x25, 0x62, 0x95, 0x3C};
inline constexpr QUuid IID_IOleClientSite{0x629815F5, 0xDA72, 0x4696, 0xA6, 0x27, 0xE7, 0xEA, 0xF9, 0xD1, 0x6D, 0xFD};
inline constexpr QUuid IID_IOleCommandTarget{0x6F486C3A, 0x9223, 0x4A7C, 0xB6, 0x12, 0x49, 0xFA, 0xE3, 0x77, 0xD4, 0x2F};
inline constexpr QUuid IID_IOleContainer{0x2336BD54, 0x59E4, 0x424D, 0x8F, 0xFB, 0x0C, 0x27, 0x7B, 0x04, 0x9D, 0xB4};
inline constexpr QUuid IID_IEnumUnknown{0xDE4AEEEE, 0x23B5, 0x41B5, 0xA5, 0x01, 0xED, 0xD9, 0xF3, 0xFF, 0x39, 0x17};
inline constexpr QUuid IID_IWebBrowser2{0xFB5DC1D2, 0x5735, 0x4137, 0x85, 0x38, 0x9F, 0x1E, 0x64, 0xCB, 0xC7, 0x80};
inline constexpr QUuid IID_IMoniker{0x73DDC302, 0xC63E, 0x40F7, 0xB6, 0x1C, 0xA6, 0x27, 0x98, 0x75, 0x69, 0x2F};

class IServiceProvider : public IUnknown {
public:
    virtual HRESULT QueryService(REFGUID guidService, REFIID riid, void** ppv) = 0;

protected:
    ~IServiceProvider() = default;
};

class IProfferService : public IUnknown {
public:
    virtual HRESULT ProfferService(REFGUID guidService, IServiceProvider* provider, DWORD* cookie) = 0;

protected:
    ~IProfferService() = default;
};

// Credentials for a proxy challenge; the strings come from CoTaskMemAlloc
// and the caller frees them.
class IAuthenticate : public IUnknown {
public:
    virtual HRESULT Authenticate(HWND* phwnd, LPWSTR* pszUsername, LPWSTR* pszPassword) = 0;

protected:
    ~IAuthenticate() = default;
};

class IMoniker : public IUnknown {
protected:
    ~IMoniker() = default;
};
class IOleContainer;

class IOleClientSite : public IUnknown {
public:
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** ppmk) = 0;
    virtual HRESULT GetContainer(IOleContainer** ppContainer) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;

protected:
    ~IOleClientSite() = default;
};

inline constexpr DWORD OLECMDID_PRINT = 6;
inline constexpr DWORD OLECMDEXECOPT_DODEFAULT = 0;

class IOleCommandTarget : public IUnknown {
public:
    virtual HRESULT Exec(const GUID* group, DWORD cmdId, DWORD cmdExecOpt, VARIANT* in, VARIANT* out) = 0;

protected:
    ~IOleCommandTarget() = default;
};

class IEnumUnknown : public IUnknown {
public:
    // Gives up to 'count' objects, each with a reference for the caller;
    // S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, IUnknown** objects, ULONG* fetched) = 0;

protected:
    ~IEnumUnknown() = default;
};

inline constexpr DWORD OLECONTF_EMBEDDINGS = 1;

// The embedded objects of a document: here its frames and inline frames.
class IOleContainer : public IUnknown {
public:
    virtual HRESULT EnumObjects(DWORD flags, IEnumUnknown** ppenum) = 0;

protected:
    ~IOleContainer() = default;
};

class IWebBrowser2 : public IDispatch {
public:
    virtual HRESULT get_Document(IDispatch** ppDisp) = 0;

protected:
    ~IWebBrowser2() = default;
};
