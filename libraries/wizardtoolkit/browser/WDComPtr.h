#pragma once

#include <QString>

#include "tsplatform/webbrowser/ComBase.h"

// Holds one reference to a COM interface and gives it up when it goes, so
// that every path of an operation releases what it obtained.
template <class T>
class WDComPtr {
public:
    WDComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit WDComPtr(T* p) : mP(p) {}
    ~WDComPtr() { reset(); }
    WDComPtr(const WDComPtr&) = delete;
    WDComPtr& operator=(const WDComPtr&) = delete;

    T* get() const { return mP; }
    T* operator->() const { return mP; }
    explicit operator bool() const { return mP != nullptr; }
    // For out-parameters: releases what is held first.
    T** out()
    {
        reset();
        return &mP;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    T* detach()
    {
        T* p = mP;
        mP = nullptr;
        return p;
    }
    void reset()
    {
        if (mP)
            mP->Release();
        mP = nullptr;
    }
    // The held object's interface iid, or an empty holder.
    template <class U>
    bool queryInto(REFIID iid, WDComPtr<U>& target) const
    {
        target.reset();
        return mP && SUCCEEDED(mP->QueryInterface(iid, target.outVoid())) && target;
    }

private:
    T* mP = nullptr;
};

// A system string made from a Qt text, freed when it goes.
class WDBstr {
public:
    WDBstr() = default;
    explicit WDBstr(const QString& text)
        : mText(SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()), uint32_t(text.size())))
    {
    }
    ~WDBstr() { SysFreeString(mText); }
    WDBstr(const WDBstr&) = delete;
    WDBstr& operator=(const WDBstr&) = delete;

    BSTR get() const { return mText; }
    BSTR* out()
    {
        SysFreeString(mText);
        mText = nullptr;
        return &mText;
    }
    // Up to the first zero character, as the document's strings end there.
    QString text() const { return mText ? QString::fromUtf16(mText) : QString(); }

private:
    BSTR mText = nullptr;
};
