/*
 * Provides the COM string, task memory and variant calls on top of malloc and free. A BSTR points
 * behind a hidden length field, so only SysFreeString may free it, and VariantClear relies on that
 * for strings.
 */
#include "tsplatform/webbrowser/ComBase.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<int> gAllocFailureCountdown{0};
}

BSTR SysAllocStringLen(const char16_t* text, uint32_t length)
{
    // Length in bytes in front of the characters, as system strings keep it.
    auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * sizeof(char16_t)));
    if (!block)
        return nullptr;
    block[0] = length * sizeof(char16_t);
    auto* chars = reinterpret_cast<char16_t*>(block + 1);
    // Null text with a length reserves the space but leaves its characters unset.
    if (text && length)
        std::memcpy(chars, text, length * sizeof(char16_t));
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const char16_t* text)
{
    if (!text)
        return nullptr;
    uint32_t length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<uint32_t*>(text) - 1);
}

uint32_t SysStringLen(BSTR text)
{
    return text ? (reinterpret_cast<uint32_t*>(text)[-1] / sizeof(char16_t)) : 0;
}

void* CoTaskMemAlloc(size_t size)
{
    // Set to 3, the countdown lets two calls pass, fails the third and is then off.
    int left = gAllocFailureCountdown.load();
    if (left > 0) {
        gAllocFailureCountdown.store(left - 1);
        if (left == 1)
            return nullptr;
    }
    // At least one byte, so that null always means failure.
    return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void* block)
{
    std::free(block);
}

void SetCoTaskMemAllocFailureForTesting(int n)
{
    gAllocFailureCountdown.store(n < 0 ? 0 : n);
}

void VariantInit(VARIANT* v)
{
    if (!v)
        return;
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_INVALIDARG;
    switch (v->vt) {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    case VT_DISPATCH:
        if (v->pdispVal)
            v->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (v->punkVal)
            v->punkVal->Release();
        break;
    default:
        break;
    }
    // Emptied after the release, so a second clear frees nothing twice.
    VariantInit(v);
    return S_OK;
}
