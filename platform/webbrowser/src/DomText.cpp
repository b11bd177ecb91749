#include "DomText.h"

#include <QWebElement>

namespace tsplatform {

BSTR NewBstr(const QString& text)
{
    return SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()), uint32_t(text.size()));
}

QString FromBstr(const char16_t* text)
{
    if (!text)
        return QString();
    return QString::fromUtf16(text);
}

QString ScriptLiteral(const QString& text)
{
    QString out = QStringLiteral("\"");
    out.reserve(text.size() * 2 + 2);
    for (QChar c : text) {
        ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    out += QLatin1Char('"');
    return out;
}

QVariant RunOnElement(const QWebElement& element, const QString& script)
{
    if (element.isNull())
        return QVariant();
    QWebElement target = element;
    return target.evaluateJavaScript(script);
}

HRESULT PutOutString(BSTR* out, const QString& text)
{
    if (!out)
        return E_POINTER;
    *out = NewBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace tsplatform
