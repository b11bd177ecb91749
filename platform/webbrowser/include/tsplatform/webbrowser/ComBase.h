// The small part of COM that the browser hosting needs: result codes,
// interface ids, IUnknown, system strings, variants and task memory.
// Declared in the global namespace with their COM names, so that code
// written against COM reads as it would there.
#pragma once

#include <QUuid>
#include <cstdint>

using HRESULT = int32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using VARIANT_BOOL = int16_t;
using VARTYPE = uint16_t;
using GUID = QUuid;
using REFIID = const QUuid&;
using REFGUID = const QUuid&;
using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
// A system string: UTF-16, NUL-terminated, its length kept in front of it.
using BSTR = char16_t*;
// Window handles of the browser's own dialogs; always null here.
using HWND = void*;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040100u);

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Interface ids of this layer (its own values; nothing outside the process
// sees them).
inline constexpr QUuid IID_IUnknown{0xAB4D9977, 0x3784, 0x4BB2, 0xB2, 0xAC, 0xC4, 0xEC, 0x4C, 0x41, 0x71, 0x00};
inline constexpr QUuid IID_IDispatch{0x815AF131, 0xBC02, 0x4AF0, 0xA7, 0xDB, 0xC8, 0xA3, 0x48, 0x7F, 0x19, 0xE7};

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Only the base of the document interfaces; no late binding here.
class IDispatch : public IUnknown {
protected:
    ~IDispatch() = default;
};

// System strings.
BSTR SysAllocString(const char16_t* text);
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);

// Task memory, which the receiver of a string frees.
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);
// Makes the n-th following CoTaskMemAlloc fail (1: the next one); 0 stops it.
void SetCoTaskMemAllocFailureForTesting(int n);

enum VarEnum : VARTYPE {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
};

struct VARIANT {
    VARTYPE vt;
    union {
        LONG lVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IDispatch* pdispVal;
        IUnknown* punkVal;
    };
};

void VariantInit(VARIANT* v);
// Frees a string, releases an interface, and leaves VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
