#pragma once

#include <string>

#include "CUTObject.h"

// Holds one text in up to three forms (UTF-16, UTF-8, OEM code page), each
// made on first request and freed with the converter. The source text is
// not owned and must outlive the converter. Results are null on failure.
class CUTStringConverter {
public:
    explicit CUTStringConverter(const char16_t* text);
    explicit CUTStringConverter(const std::u16string& text);
    // Length -1: the record's NUL-terminated text; a positive length: exactly
    // that many characters; any other length: no text.
    explicit CUTStringConverter(const vorqSTRING& text);
    // isOem true: the text is in the OEM code page; false: UTF-8.
    CUTStringConverter(const char* text, bool isOem);
    ~CUTStringConverter();

    CUTStringConverter(const CUTStringConverter&) = delete;
    CUTStringConverter& operator=(const CUTStringConverter&) = delete;

    const char16_t* ToWide();
    const char* ToUtf8();
    const char* ToOem();

private:
    const char* mOem = nullptr;
    bool mOwnsOem = false;
    const char* mUtf8 = nullptr;
    const char16_t* mWide = nullptr;
    const char16_t* mRecordText = nullptr;
    bool mOwnsUtf8 = false;
    bool mOwnsWide = false;
    bool mOwnsRecordText = false;
};

// Shorthands for the common one-way conversions; empty on failure.
std::string UTToUtf8(const std::u16string& text);
std::u16string UTFromUtf8(const std::string& text);
std::string UTToOem(const std::u16string& text);
