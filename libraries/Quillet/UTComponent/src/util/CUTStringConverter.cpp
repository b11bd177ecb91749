#include "CUTStringConverter.h"

#include <cstring>

#include "tsplatform/CodePage.h"

namespace {

template <class Char>
Char* CopyText(const std::basic_string<Char>& text)
{
    Char* copy = new Char[text.size() + 1];
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(Char));
    return copy;
}

}  // namespace

CUTStringConverter::CUTStringConverter(const char16_t* text) : mWide(text) {}

CUTStringConverter::CUTStringConverter(const std::u16string& text) : mWide(text.c_str()) {}

CUTStringConverter::CUTStringConverter(const vorqSTRING& text)
{
    if (text.text == nullptr) return;
    if (text.length == -1) {
        mRecordText = text.text;
    } else if (text.length > 0) {
        // The counted text need not end where the count does.
        mRecordText = CopyText(std::u16string(text.text, static_cast<size_t>(text.length)));
        mOwnsRecordText = true;
    }
    mWide = mRecordText;
}

CUTStringConverter::CUTStringConverter(const char* text, bool isOem)
{
    if (isOem) mOem = text;
    else mUtf8 = text;
}

CUTStringConverter::~CUTStringConverter()
{
    if (mOwnsOem) delete[] mOem;
    if (mOwnsUtf8) delete[] mUtf8;
    if (mOwnsWide) delete[] mWide;
    if (mOwnsRecordText) delete[] mRecordText;
}

const char16_t* CUTStringConverter::ToWide()
{
    if (mWide != nullptr) return mWide;
    std::u16string wide;
    bool ok = false;
    try {
        if (mOem != nullptr) ok = tsplatform::OemToUtf16(mOem, wide);
        else if (mUtf8 != nullptr) ok = tsplatform::Utf8ToUtf16(mUtf8, wide);
        if (!ok) return nullptr;
        mWide = CopyText(wide);
        mOwnsWide = true;
    } catch (...) {
        return nullptr;
    }
    return mWide;
}

// A converter made from one narrow form reaches the other through the
// UTF-16 form, so asking an OEM text for UTF-8 works as expected.
const char* CUTStringConverter::ToUtf8()
{
    if (mUtf8 != nullptr) return mUtf8;
    const char16_t* wide = ToWide();
    if (wide == nullptr) return nullptr;
    try {
        std::string utf8;
        if (!tsplatform::Utf16ToUtf8(wide, utf8)) return nullptr;
        mUtf8 = CopyText(utf8);
        mOwnsUtf8 = true;
    } catch (...) {
        return nullptr;
    }
    return mUtf8;
}

const char* CUTStringConverter::ToOem()
{
    if (mOem != nullptr) return mOem;
    const char16_t* wide = ToWide();
    if (wide == nullptr) return nullptr;
    try {
        std::string oem;
        if (!tsplatform::Utf16ToOem(wide, oem)) return nullptr;
        mOem = CopyText(oem);
        mOwnsOem = true;
    } catch (...) {
        return nullptr;
    }
    return mOem;
}

std::string UTToUtf8(const std::u16string& text)
{
    std::string out;
    try {
        if (!tsplatform::Utf16ToUtf8(text, out)) out.clear();
    } catch (...) {
        out.clear();
    }
    return out;
}

std::u16string UTFromUtf8(const std::string& text)
{
    std::u16string out;
    try {
        if (!tsplatform::Utf8ToUtf16(text, out)) out.clear();
    } catch (...) {
        out.clear();
    }
    return out;
}

std::string UTToOem(const std::u16string& text)
{
    std::string out;
    try {
        if (!tsplatform::Utf16ToOem(text, out)) out.clear();
    } catch (...) {
        out.clear();
    }
    return out;
}
