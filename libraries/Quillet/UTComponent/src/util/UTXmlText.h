#pragma once

// Rules for the XML that the library reads and writes: a nesting bound for
// documents from outside before TinyXML's recursive parser sees them, and
// the characters that XML 1.0 allows in what the library writes.

#include <cstddef>
#include <string>

// True when no element of the text is nested deeper than maxDepth and the
// text holds nothing that UTCheckXmlBounds refuses (UTXmlBounds.h): a text
// it passes cannot take TinyXML's parser deeper than maxDepth levels.
bool UTXmlNestingWithin(const char* text, size_t length, int maxDepth);

// The UTF-8 text with every character that XML 1.0 does not allow (control
// characters but tab, line feed and carriage return; U+FFFE, U+FFFF;
// bytes that are not UTF-8) replaced by U+FFFD. TinyXML would write them
// as character references that no XML 1.0 reader accepts.
std::string UTXmlAllowedText(const std::string& utf8);
