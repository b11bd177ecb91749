#include "tsplatform/CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>

namespace tsplatform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
const char* const kUtf16Name = "UTF-16BE";
#else
const char* const kUtf16Name = "UTF-16LE";
#endif

void AppendUtf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(char32_t c, std::u16string& out)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// The charset of the user's locale (LC_ALL / LC_CTYPE / LANG), whether or
// not the program has called setlocale.
std::string OemCharset()
{
    std::string charset;
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc != static_cast<locale_t>(0)) {
        const char* name = nl_langinfo_l(CODESET, loc);
        if (name != nullptr) charset = name;
        freelocale(loc);
    }
    if (charset.empty()) {
        const char* name = nl_langinfo(CODESET);
        if (name != nullptr) charset = name;
    }
    return charset.empty() ? std::string("ANSI_X3.4-1968") : charset;
}

bool IsUtf8Charset(const std::string& charset)
{
    return strcasecmp(charset.c_str(), "UTF-8") == 0 || strcasecmp(charset.c_str(), "UTF8") == 0;
}

// Converts with iconv; what the target cannot express, or what the source
// does not encode validly, becomes 'replacement' (as Windows substitutes its
// default character) and the input moves on by one unit.
bool IconvConvert(const char* to, const char* from, const char* data, size_t length, size_t unit,
                  const std::string& replacement, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result;
    char* in = const_cast<char*>(data);
    size_t inLeft = length;
    char chunk[4096];
    bool ok = true;
    while (true) {
        char* outPtr = chunk;
        size_t outLeft = sizeof chunk;
        size_t r = inLeft > 0 ? iconv(cd, &in, &inLeft, &outPtr, &outLeft)
                              : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        int error = errno;
        result.append(chunk, static_cast<size_t>(outPtr - chunk));
        if (r != static_cast<size_t>(-1)) {
            if (inLeft == 0 && in != nullptr) {
                in = nullptr;  // one more round to flush shift states
                continue;
            }
            break;
        }
        if (error == E2BIG) continue;
        if (error == EILSEQ || error == EINVAL) {
            result += replacement;
            size_t skip = inLeft < unit ? inLeft : unit;
            in += skip;
            inLeft -= skip;
            continue;
        }
        ok = false;
        break;
    }
    iconv_close(cd);
    if (ok) out.swap(result);
    return ok;
}

}  // namespace

bool Utf16ToUtf8(const std::u16string& in, std::string& out)
{
    std::string result;
    result.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(c, result);
    }
    out.swap(result);
    return true;
}

bool Utf8ToUtf16(const std::string& in, std::u16string& out)
{
    std::u16string result;
    result.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        size_t need = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b < 0x80) {
            result += static_cast<char16_t>(b);
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            need = 1, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, c = b & 0x07, min = 0x10000;
        } else {
            AppendUtf16(kReplacement, result);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= need && i + j < n && (s[i + j] & 0xC0) == 0x80; ++j) c = (c << 6) | (s[i + j] & 0x3F);
        if (j <= need || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            // Malformed: replace the lead byte with its valid continuation bytes.
            AppendUtf16(kReplacement, result);
            i += j;
            continue;
        }
        AppendUtf16(c, result);
        i += need + 1;
    }
    out.swap(result);
    return true;
}

bool Utf16ToOem(const std::u16string& in, std::string& out)
{
    std::string charset = OemCharset();
    if (IsUtf8Charset(charset)) return Utf16ToUtf8(in, out);
    return IconvConvert(charset.c_str(), kUtf16Name, reinterpret_cast<const char*>(in.data()),
                        in.size() * sizeof(char16_t), sizeof(char16_t), "?", out);
}

bool OemToUtf16(const std::string& in, std::u16string& out)
{
    std::string charset = OemCharset();
    if (IsUtf8Charset(charset)) return Utf8ToUtf16(in, out);
    std::string bytes;
    std::u16string replacement(1, static_cast<char16_t>(kReplacement));
    if (!IconvConvert(kUtf16Name, charset.c_str(), in.data(), in.size(), 1,
                      std::string(reinterpret_cast<const char*>(replacement.data()), sizeof(char16_t)),
                      bytes))
        return false;
    std::u16string result(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(&result[0], bytes.data(), result.size() * sizeof(char16_t));
    out.swap(result);
    return true;
}

}  // namespace tsplatform
