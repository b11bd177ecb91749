#include "UTXmlText.h"

#include <cstring>

#include <tsplatform/CodePage.h>

namespace {

bool StartsWith(const char* p, const char* end, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// The position after the terminator, or the end when there is none.
const char* SkipPast(const char* p, const char* end, const char* terminator)
{
    const size_t n = std::strlen(terminator);
    for (; static_cast<size_t>(end - p) >= n; ++p) {
        if (std::memcmp(p, terminator, n) == 0) return p + n;
    }
    return end;
}

// Bytes after '<' with which TinyXML starts an element: letters and '_';
// it takes every byte from 127 up as a letter.
bool StartsElementName(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 127;
}

}  // namespace

bool UTXmlNestingWithin(const char* text, size_t length, int maxDepth)
{
    // Mirrors how TinyXML tells its nodes apart: comments and CDATA end at
    // their terminators, declarations and other "<!" or "<?" nodes (which
    // hold no elements) at the first '>', which is never later than where
    // TinyXML ends them; a start tag ends at the first '>' outside quotes.
    const char* p = text;
    const char* const end = text + length;
    int depth = 0;
    while (p < end) {
        const char* open = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (open == nullptr) break;
        const char* q = open + 1;
        if (q == end) break;
        if (StartsWith(q, end, "!--")) {
            p = SkipPast(q + 3, end, "-->");
        } else if (StartsWith(q, end, "![CDATA[")) {
            p = SkipPast(q + 8, end, "]]>");
        } else if (*q == '/') {
            if (depth > 0) --depth;
            p = SkipPast(q + 1, end, ">");
        } else if (!StartsElementName(static_cast<unsigned char>(*q))) {
            p = SkipPast(q, end, ">");
        } else {
            char quote = 0;
            const char* r = q;
            for (; r < end; ++r) {
                if (quote != 0) {
                    if (*r == quote) quote = 0;
                } else if (*r == '"' || *r == '\'') {
                    quote = *r;
                } else if (*r == '>') {
                    break;
                }
            }
            // An empty-element tag is a level of its own, but opens none.
            if (depth + 1 > maxDepth) return false;
            const bool closed = r < end && r[-1] == '/';
            if (!closed) ++depth;
            if (r == end) break;
            p = r + 1;
        }
    }
    return true;
}

std::string UTXmlAllowedText(const std::string& utf8)
{
    // The conversions replace what is not UTF-8 (and unpaired surrogates);
    // between them every code unit outside XML 1.0's characters goes. The
    // pairs that stand for characters above U+FFFF are allowed.
    std::u16string wide;
    tsplatform::Utf8ToUtf16(utf8, wide);
    for (char16_t& c : wide) {
        if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;
    }
    std::string out;
    tsplatform::Utf16ToUtf8(wide, out);
    return out;
}
