// Escaping, encoding and matching of the toolkit's text functions.
#include <QTextStream>

#include <gtest/gtest.h>

#include "WDTextUtilities.h"

namespace {

// Pins the toolkit's text functions to fixed pairs of input and expected output, from escaping for
// XML and script through percent encoding to pattern matching and version texts. Results mostly
// pass through one small helper to UTF-8 strings, which compare with plain literals and print
// readably on failure. The tests share no state and can run in any order.
std::string s(const QString& text) { return text.toStdString(); }

TEST(TextEscaping, EscapeXmlTable)
{
    // Carriage return and line feed get a reference each, because an XML parser would turn a
    // literal pair into a single line feed.
    EXPECT_EQ(s(escapeXml(QStringLiteral("a\r\nb"))), "a&#13;&#10;b");
    EXPECT_EQ(s(escapeXml(QStringLiteral("a\\b"))), "a&#92;b");
    EXPECT_EQ(s(escapeXml(QStringLiteral("\"&'<>x"))), "&quot;&amp;&apos;&lt;&gt;x");
    EXPECT_EQ(s(escapeXml(QStringLiteral("\t\u00e9"))), "\t\u00e9");
    // A NUL ends the text.
    QString withNul = QStringLiteral("ab");
    withNul += QChar(0);
    withNul += QStringLiteral("<cd");
    EXPECT_EQ(s(escapeXml(withNul)), "ab");
}

TEST(TextEscaping, ScriptAndEntities)
{
    EXPECT_EQ(s(escapeForScript(QString())), "");
    EXPECT_EQ(s(escapeForScript(QStringLiteral("a\\\"b"))), "a&#92;&#34;b");
    // The script form leaves an ampersand alone, so text already escaped is not escaped twice. The
    // entity form below does escape it.
    EXPECT_EQ(s(escapeForScript(QStringLiteral("&amp;"))), "&amp;");
    EXPECT_EQ(s(escapeXmlEntities(QStringLiteral("a&b<c>\"d'"))), "a&amp;b&lt;c&gt;&quot;d&apos;");
}

TEST(TextEscaping, HiddenInputFormAndEscapedFields)
{
    QString out;
    QTextStream stream(&out);
    // The "%1" in the value must come out unchanged, which filling the tag with chained
    // QString::arg calls would not ensure.
    writeHiddenInput(stream, QStringLiteral("run"), QStringLiteral("42%1"));
    stream.flush();
    // Each quotation mark comes out with a backslash before it, so the tag can stand inside a
    // double-quoted script string.
    EXPECT_EQ(s(out), "<input type=\\\"hidden\\\" name=\\\"run\\\" value=\\\"42%1\\\">");

    // A value cannot end the script string or the tag.
    QString hostile;
    QTextStream stream2(&hostile);
    writeHiddenInput(stream2, QStringLiteral("n\"><script>"), QStringLiteral("x\\\");alert(1);//\n</script>"));
    stream2.flush();
    EXPECT_EQ(s(hostile),
              "<input type=\\\"hidden\\\" name=\\\"n&quot;&gt;&lt;script&gt;\\\" "
              "value=\\\"x&#92;&quot;);alert(1);//&#10;&lt;/script&gt;\\\">");
    // Only the six escaped quotation marks of the form remain.
    EXPECT_EQ(hostile.count(QLatin1Char('"')), 6);
    EXPECT_EQ(hostile.count(QLatin1Char('<')), 1);

    // The two Unicode separators end a script line as a line feed does.
    QString separators;
    QTextStream stream3(&separators);
    writeHiddenInput(stream3, QStringLiteral("a\u2028b"), QStringLiteral("c\u2029d\u2028"));
    stream3.flush();
    // The references are decimal: 0x2028 is 8232 and 0x2029 is 8233.
    EXPECT_EQ(s(separators),
              "<input type=\\\"hidden\\\" name=\\\"a&#8232;b\\\" value=\\\"c&#8233;d&#8232;\\\">");
}

TEST(TextEncoding, StripLineBreaksAndBlanks)
{
    QString text = QStringLiteral("a b\r\nc\td");
    stripLineBreaksAndBlanks(text);
    EXPECT_EQ(s(text), "abc\td");
}

TEST(TextEncoding, PercentEncode)
{
    EXPECT_EQ(s(percentEncode(QStringLiteral("C:\\Temp\\Run 1"))), "C%3a%5cTemp%5cRun%201");
    // The accented letter becomes its one Latin-1 byte, e9, not the two bytes of UTF-8. Characters
    // above U+00FF have no such byte and pass through unchanged, as the last check shows.
    EXPECT_EQ(s(percentEncode(QStringLiteral("a/b%c\u00e9"))), "a%2fb%25c%e9");
    EXPECT_EQ(s(percentEncode(QString(QChar(0x01)))), "%01");
    EXPECT_EQ(s(percentEncode(QStringLiteral("$-_.+!*'(),Zz09"))), "$-_.+!*'(),Zz09");
    EXPECT_EQ(percentEncode(QStringLiteral("\u0100\u20ac")), QStringLiteral("\u0100\u20ac"));
}

TEST(TextEncoding, FullWidthAndExactMatch)
{
    // Full-width forms lie 0xFEE0 above ASCII: 0xFF21 - 0xFEE0 = 0x41, the letter A. The wide
    // blank U+3000 is a case of its own, and U+FF5F lies just past the range.
    EXPECT_EQ(s(normalizeFullWidth(QStringLiteral("\uff21\uff22\uff23\uff11\uff12\uff13\u3000x"))), "ABC123 x");
    EXPECT_EQ(normalizeFullWidth(QStringLiteral("\uff5f")), QStringLiteral("\uff5f"));
    EXPECT_TRUE(regexExactMatch(QStringLiteral("  ab12 "), QStringLiteral("[a-z]+[0-9]+")));
    EXPECT_TRUE(regexExactMatch(QStringLiteral("\uff41\uff42\uff11"), QStringLiteral("ab1")));
    EXPECT_FALSE(regexExactMatch(QStringLiteral("ab12x"), QStringLiteral("[a-z]+[0-9]+")));
    EXPECT_FALSE(regexExactMatch(QStringLiteral("xab12"), QStringLiteral("ab12|ab")));
    EXPECT_FALSE(regexExactMatch(QStringLiteral("AB"), QStringLiteral("ab")));
    EXPECT_FALSE(regexExactMatch(QStringLiteral("a"), QStringLiteral("(")));
    // Broken patterns that the anchors around them would make valid.
    for (const char* broken : {"a)|(b", "a)(?:b", ".*)|(x"})
        EXPECT_FALSE(regexExactMatch(QStringLiteral("abc"), QLatin1String(broken))) << broken;
}

TEST(TextEncoding, ToolkitVersion)
{
    EXPECT_EQ(toolkitVersionNumbers(), std::make_pair(10, 37));
    // The number pair fills the first and third places of the four-part text.
    EXPECT_EQ(s(toolkitVersionText()), "10.0.37.0");
    EXPECT_EQ(s(toolkitVersionLetter()), "a");
    EXPECT_EQ(s(toolkitShortVersion()), "10a");
}

}  // namespace
