// Text helpers of the document objects: system strings to and from Qt's
// strings, and script literals that carry any text safely.
#pragma once

#include <QString>
#include <QVariant>

#include "tsplatform/webbrowser/ComBase.h"

class QWebElement;

namespace tsplatform {

BSTR NewBstr(const QString& text);
// Up to the first zero character; a null string is the empty text.
QString FromBstr(const char16_t* text);
// A script string literal of the text; every character outside [A-Za-z0-9 ]
// is written as a \u escape, so no text can end the literal.
QString ScriptLiteral(const QString& text);
// Runs a script on the element ("this" is the element).
QVariant RunOnElement(const QWebElement& element, const QString& script);
// An output string: null pointer is E_POINTER; else a new system string.
HRESULT PutOutString(BSTR* out, const QString& text);

}  // namespace tsplatform
