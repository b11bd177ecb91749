#pragma once

// Limits a document must keep before TinyXML is given it. TinyXML parses,
// frees and prints nested elements by recursion, so a deeply nested file or
// reply would overflow the stack; this check walks the text without
// recursion first. Use UTParseBoundedXml wherever outside text is parsed.

#include <cstddef>
#include <string>

#include <tinyxml.h>

struct UTXmlLimits {
    size_t maxBytes;  // longest text accepted
    int maxDepth;     // elements nested in one another; a root alone is 1
};

enum class UTXmlVerdict {
    Accepted,
    TooLarge,
    TooDeep,
    // A construct that TinyXML reads in a way this check does not follow
    // (a malformed character reference, a cut UTF-8 sequence, an unusual
    // XML declaration): refused rather than guessed at.
    Refused,
};

// Judges the bytes as TinyXML would read them in UTF-8; the depth found
// is never below the depth of the tree TinyXML would build.
UTXmlVerdict UTCheckXmlBounds(const char* text, size_t length, const UTXmlLimits& limits);

// Clears the document, then parses the text into it when the check
// accepts it. Returns the verdict; with anything but Accepted the
// document stays empty (no root element).
UTXmlVerdict UTParseBoundedXml(TiXmlDocument& document, const std::string& text, const UTXmlLimits& limits,
                               TiXmlEncoding encoding = TIXML_ENCODING_UTF8);
