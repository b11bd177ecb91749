#include "UTXmlText.h"

#include <tsplatform/CodePage.h>

#include "UTXmlBounds.h"

bool UTXmlNestingWithin(const char* text, size_t length, int maxDepth)
{
    return UTCheckXmlBounds(text, length, {length, maxDepth}) == UTXmlVerdict::Accepted;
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
