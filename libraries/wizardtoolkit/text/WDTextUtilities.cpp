/*
 * Rewrites short texts for the place they go to: XML, a script string, a URL or a comparison with
 * a pattern. The escaping and encoding functions return a new string, while
 * stripLineBreaksAndBlanks edits its argument and writeHiddenInput writes to a stream. No state is
 * kept between calls. The hidden field is built on escapeXml and the exact match on
 * normalizeFullWidth, so a change to either reaches those callers too.
 */
#include "WDTextUtilities.h"

#include <QRegularExpression>

QString escapeXml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        // A null character ends the result: whatever follows it in the text is dropped.
        case 0x0000:
            return out;
        // An XML parser turns a literal line break inside an attribute value into a space; written
        // as a reference it survives.
        case 0x000A: out += QLatin1String("&#10;"); break;
        case 0x000D: out += QLatin1String("&#13;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\\': out += QLatin1String("&#92;"); break;
        default: out += c; break;
        }
    }
    return out;
}

QString escapeXmlEntities(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QString escapeForScript(const QString& text)
{
    if (text.isEmpty()) return text;
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("&#92;"));
    out.replace(QLatin1Char('"'), QLatin1String("&#34;"));
    return out;
}

namespace {

// escapeXml leaves no quotation mark, backslash, angle bracket or line
// break; the two separators that also end a line inside a script string
// become references as well.
QString escapeForHiddenInput(const QString& text)
{
    QString out = escapeXml(text);
    // This has to follow escapeXml, which would turn the ampersand of "&#8232;" into "&amp;".
    out.replace(QChar(0x2028), QLatin1String("&#8232;"));
    out.replace(QChar(0x2029), QLatin1String("&#8233;"));
    return out;
}

}  // namespace

void writeHiddenInput(QTextStream& stream, const QString& name, const QString& value)
{
    // Neither the script string nor the tag can be ended early.
    stream << QLatin1String("<input type=\\\"hidden\\\" name=\\\"") << escapeForHiddenInput(name)
           << QLatin1String("\\\" value=\\\"") << escapeForHiddenInput(value) << QLatin1String("\\\">");
}

void stripLineBreaksAndBlanks(QString& text)
{
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char(' '));
}

// Works on single UTF-16 units: a space becomes "%20", U+00E9 becomes "%e9", and units from 0x100
// up stay as they are. Text that is already encoded is encoded again, so "%20" gives "%2520".
QString percentEncode(const QString& text)
{
    static const QString kKept = QStringLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz$-_.+!*'(),");
    static const char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x100 || kKept.contains(c)) {
            out += c;
        } else if (u == '%') {
            out += QLatin1String("%25");
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[u >> 4]);
            out += QLatin1Char(kHex[u & 0xF]);
        }
    }
    return out;
}

QString normalizeFullWidth(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        // The ideographic space lies outside the block handled below, where a fixed distance leads
        // to ASCII: 0xFF21 - 0xFEE0 = 0x41, the letter "A".
        if (u == 0x3000)
            c = QLatin1Char(' ');
        else if (u >= 0xFF00 && u <= 0xFF5E)
            c = QChar(static_cast<ushort>(u - 0xFEE0));
    }
    return out;
}

bool regexExactMatch(const QString& text, const QString& pattern)
{
    // The pattern is checked on its own: wrapped in the anchors, a broken
    // one such as "a)|(b" would become valid and match only a prefix.
    if (!QRegularExpression(pattern).isValid()) return false;
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    if (!expression.isValid()) return false;
    // Only the text is trimmed and folded, so the pattern has to use ordinary half-width
    // characters.
    return expression.match(normalizeFullWidth(text.trimmed())).hasMatch();
}

// The version stands as separate literals here and in the three functions below; they have to be
// changed together.
std::pair<int, int> toolkitVersionNumbers() { return {10, 37}; }

QString toolkitVersionText() { return QStringLiteral("10.0.37.0"); }

QString toolkitVersionLetter() { return QStringLiteral("a"); }

QString toolkitShortVersion() { return QStringLiteral("10a"); }
