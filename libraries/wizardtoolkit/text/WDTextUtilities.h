#pragma once

// Small text functions of the toolkit: escaping for XML and for texts in
// script strings, percent-encoding, full-width folding, an exact match on
// user input, and the toolkit's own version.

#include <utility>

#include <QString>
#include <QTextStream>

#include "WendmarkExport.h"

QString escapeXml(const QString& text);
// The five entities of XML ("&" first, so inserted entities stay as they are).
QString escapeXmlEntities(const QString& text);
QString escapeForScript(const QString& text);
// One hidden form field as it stands inside a script string, with every
// quotation mark preceded by a backslash; name and value are escaped.
void writeHiddenInput(QTextStream& stream, const QString& name, const QString& value);
void stripLineBreaksAndBlanks(QString& text);
WENDMARK_API QString percentEncode(const QString& text);
QString normalizeFullWidth(const QString& text);
bool regexExactMatch(const QString& text, const QString& pattern);

std::pair<int, int> toolkitVersionNumbers();
QString toolkitVersionText();
QString toolkitVersionLetter();
QString toolkitShortVersion();
