#include "UTXmlBounds.h"

#include <cstring>

// The walk follows TinyXML's own reading of markup: a comment ends at the
// first "-->", a CDATA section at the first "]]>", "<!..." and other
// unknown markup at the first '>', a quoted attribute value at its closing
// quote; an element starts at '<' and a letter, '_' or a byte of 127 or
// more. Where TinyXML would stop with an error the walk goes on, which can
// only find more depth. Text and attribute values are read by TinyXML a
// character at a time, and two things there can make it jump further than
// a byte-wise walk: a UTF-8 lead byte takes the following bytes whatever
// they are, and "&#" runs to the next ';' anywhere. Both must therefore be
// well-formed; so must an XML declaration, whose reader skips words and
// reads quotes by rules of its own.

namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameStart(unsigned char c) { return IsAsciiLetter(c) || c == '_'; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || IsDigit(c) || c == '.' || c == '-' || c == ':'; }

class Walker {
public:
    Walker(const char* text, size_t length) : mText(reinterpret_cast<const unsigned char*>(text)), mLength(length)
    {
    }

    // Characters that could make TinyXML's reader jump are refused.
    bool CharactersAreSafe() const
    {
        for (size_t i = 0; i < mLength; ++i) {
            const unsigned char c = mText[i];
            const int width = TiXmlBase::utf8ByteTable[c];
            if (width == 0)
                return false;
            if (width > 1) {
                if (i + static_cast<size_t>(width) > mLength)
                    return false;
                for (int k = 1; k < width; ++k) {
                    if (mText[i + static_cast<size_t>(k)] < 0x80)
                        return false;
                }
            }
            if (c == '&' && !ReferenceIsWellFormed(i))
                return false;
        }
        return true;
    }

    // Deepest nesting; stops early once above limit. -1: refused.
    int Depth(int limit)
    {
        int depth = 0;
        int deepest = 0;
        size_t i = 0;
        while (i < mLength) {
            if (mText[i] != '<') {
                ++i;
                continue;
            }
            if (StartsWith(i, "<!--")) {
                i = After(i + 4, "-->");
            } else if (StartsWith(i, "<![CDATA[")) {
                i = After(i + 9, "]]>");
            } else if (StartsWithNoCase(i, "<?xml")) {
                if (!SkipDeclaration(i))
                    return -1;
            } else if (i + 1 < mLength && mText[i + 1] == '/') {
                if (depth > 0)
                    --depth;
                i = After(i + 2, ">");
            } else if (i + 1 < mLength && (IsNameStart(mText[i + 1]) || mText[i + 1] >= 127)) {
                // An empty element sits one level down as well; it only
                // opens nothing below itself.
                const bool empty = SkipStartTag(i);
                if (depth + 1 > deepest)
                    deepest = depth + 1;
                if (!empty)
                    ++depth;
                if (deepest > limit)
                    return deepest;
            } else {
                i = After(i + 1, ">");
            }
        }
        return deepest;
    }

private:
    // Moves i past a start tag; false when the tag opens an element.
    bool SkipStartTag(size_t& i)
    {
        size_t p = i + 1;
        while (p < mLength) {
            const unsigned char c = mText[p];
            if (c == '"' || c == '\'') {
                const void* close = std::memchr(mText + p + 1, c, mLength - p - 1);
                p = close ? static_cast<size_t>(static_cast<const unsigned char*>(close) - mText) + 1 : mLength;
                continue;
            }
            if (c == '/' && p + 1 < mLength && mText[p + 1] == '>') {
                i = p + 2;
                return true;
            }
            if (c == '>') {
                i = p + 1;
                return false;
            }
            ++p;
        }
        i = mLength;
        return false;
    }

    // Accepts only the plain form: "<?xml", then name="value" pairs whose
    // values are letters, digits, '.', '_' and '-', then "?>".
    bool SkipDeclaration(size_t& i) const
    {
        size_t p = i + 5;
        for (;;) {
            const size_t before = p;
            while (p < mLength && IsBlank(mText[p]))
                ++p;
            if (p + 1 < mLength && mText[p] == '?' && mText[p + 1] == '>') {
                i = p + 2;
                return true;
            }
            if (p == before || p >= mLength || !IsNameStart(mText[p]))
                return false;
            while (p < mLength && IsNameChar(mText[p]))
                ++p;
            while (p < mLength && IsBlank(mText[p]))
                ++p;
            if (p >= mLength || mText[p] != '=')
                return false;
            ++p;
            while (p < mLength && IsBlank(mText[p]))
                ++p;
            if (p >= mLength || (mText[p] != '"' && mText[p] != '\''))
                return false;
            const unsigned char quote = mText[p++];
            while (p < mLength && (IsAsciiLetter(mText[p]) || IsDigit(mText[p]) || mText[p] == '.' ||
                                   mText[p] == '_' || mText[p] == '-'))
                ++p;
            if (p >= mLength || mText[p] != quote)
                return false;
            ++p;
        }
    }

    // "&#" must be followed by digits, or 'x' and hexadecimal digits, and ';'.
    bool ReferenceIsWellFormed(size_t at) const
    {
        if (at + 1 >= mLength || mText[at + 1] != '#')
            return true;
        size_t p = at + 2;
        bool hex = false;
        if (p < mLength && mText[p] == 'x') {
            hex = true;
            ++p;
        }
        const size_t first = p;
        while (p < mLength && (hex ? IsHexDigit(mText[p]) : IsDigit(mText[p])))
            ++p;
        return p > first && p < mLength && mText[p] == ';';
    }

    bool StartsWith(size_t at, const char* prefix) const
    {
        const size_t n = std::strlen(prefix);
        return at + n <= mLength && std::memcmp(mText + at, prefix, n) == 0;
    }

    bool StartsWithNoCase(size_t at, const char* prefix) const
    {
        const size_t n = std::strlen(prefix);
        if (at + n > mLength)
            return false;
        for (size_t k = 0; k < n; ++k) {
            unsigned char c = mText[at + k];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<unsigned char>(c - 'A' + 'a');
            if (c != static_cast<unsigned char>(prefix[k]))
                return false;
        }
        return true;
    }

    // Position after the first occurrence of marker at or after from; the
    // end of the text when there is none.
    size_t After(size_t from, const char* marker) const
    {
        const size_t n = std::strlen(marker);
        for (size_t p = from; p + n <= mLength; ++p) {
            if (std::memcmp(mText + p, marker, n) == 0)
                return p + n;
        }
        return mLength;
    }

    const unsigned char* mText;
    size_t mLength;
};

}  // namespace

UTXmlVerdict UTCheckXmlBounds(const char* text, size_t length, const UTXmlLimits& limits)
{
    if (length > limits.maxBytes)
        return UTXmlVerdict::TooLarge;
    if (text == nullptr)
        return UTXmlVerdict::Accepted;
    Walker walker(text, length);
    if (!walker.CharactersAreSafe())
        return UTXmlVerdict::Refused;
    const int depth = walker.Depth(limits.maxDepth);
    if (depth < 0)
        return UTXmlVerdict::Refused;
    return depth > limits.maxDepth ? UTXmlVerdict::TooDeep : UTXmlVerdict::Accepted;
}

UTXmlVerdict UTParseBoundedXml(TiXmlDocument& document, const std::string& text, const UTXmlLimits& limits,
                               TiXmlEncoding encoding)
{
    document.Clear();
    document.ClearError();
    const UTXmlVerdict verdict = UTCheckXmlBounds(text.data(), text.size(), limits);
    if (verdict == UTXmlVerdict::Accepted)
        document.Parse(text.c_str(), nullptr, encoding);
    return verdict;
}
