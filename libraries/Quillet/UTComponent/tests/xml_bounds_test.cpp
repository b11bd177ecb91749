// The bound check that runs before TinyXML: it must never find less depth
// than TinyXML builds, must accept the documents the library writes and
// reads, and must keep hostile nesting away from the recursive parser.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UTXmlBounds.h"

namespace {

// The byte limit comes first and the depth limit second. The well-formed nesting loop at the end
// takes its byte limit from here and sets its own depth.
const UTXmlLimits kWide{1u << 20, 1 << 20};

// Depth of the element tree TinyXML built, without recursion.
int TreeDepth(const TiXmlNode* top)
{
    // Stays 0 when the document holds no element. For <a><b/></a> the element a is at level 1 and
    // b at level 2, so the result is 2.
    int deepest = 0;
    // An explicit stack keeps the walk off the call stack, however deep the tree is.
    std::vector<std::pair<const TiXmlNode*, int>> pending;
    for (const TiXmlNode* n = top->FirstChild(); n != nullptr; n = n->NextSibling())
        pending.emplace_back(n, 1);
    while (!pending.empty()) {
        auto [node, level] = pending.back();
        pending.pop_back();
        // Text, comments and declarations are nodes too, but they add no level.
        if (node->ToElement() == nullptr)
            continue;
        deepest = std::max(deepest, level);
        for (const TiXmlNode* n = node->FirstChild(); n != nullptr; n = n->NextSibling())
            pending.emplace_back(n, level + 1);
    }
    return deepest;
}

std::string Repeat(const std::string& piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// Nested(2) gives <a><a></a></a>. A caller that passes its own opening tag must pass the matching
// closing tag as well.
std::string Nested(int levels, const std::string& open = "<a>", const std::string& close = "</a>")
{
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += open;
    for (int i = 0; i < levels; ++i)
        s += close;
    return s;
}

}  // namespace

// The stored document has a root with children and so needs depth 2: a limit of 2 passes and a
// limit of 1 does not. Both limits are inclusive, so the size check fails only once the limit is
// one byte below the text.
TEST(XmlBounds, DocumentsOfTheLibraryPass)
{
    const std::string store =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<PROD_IND_USER_DEP version=\"1.0.0.1\">\n"
        "    <LastSendTimestamp value=\"-1\" />\n    <TessarinLogin value=\"J&#xC3;&#xBC;rgen &lt;&amp;&gt; \xC3\xBC\" />\n"
        "</PROD_IND_USER_DEP>\n";
    EXPECT_EQ(UTCheckXmlBounds(store.data(), store.size(), {4096, 2}), UTXmlVerdict::Accepted);
    EXPECT_EQ(UTCheckXmlBounds(store.data(), store.size(), {4096, 1}), UTXmlVerdict::TooDeep);
    EXPECT_EQ(UTCheckXmlBounds(store.data(), store.size(), {store.size() - 1, 2}), UTXmlVerdict::TooLarge);

    // The tags inside the comment, the quoted values, the CDATA section and the processing
    // instruction are not elements. Only r with its children s and t counts, which makes depth 2.
    const std::string reply = "<?xml version='1.0'?><!DOCTYPE r><!-- <x><x><x> --><r a=\"<x>\" b='/>'>"
                              "<s><![CDATA[<x><x>]]></s><t/><?pi <x> ?>text &amp; &#65; more</r>";
    EXPECT_EQ(UTCheckXmlBounds(reply.data(), reply.size(), {4096, 2}), UTXmlVerdict::Accepted);

    TiXmlDocument doc;
    EXPECT_EQ(UTParseBoundedXml(doc, store, {4096, 2}), UTXmlVerdict::Accepted);
    ASSERT_NE(doc.RootElement(), nullptr);
    EXPECT_EQ(doc.RootElement()->ValueStr(), "PROD_IND_USER_DEP");
}

// What the check refuses: nesting past the limit (also when the text is
// cut off or the elements never close), sizes past the limit, and the
// constructs that let TinyXML jump over markup.
TEST(XmlBounds, HostileDocumentsAreRefusedBeforeParsing)
{
    struct Case {
        const char* name;
        std::string text;
        UTXmlVerdict verdict;
    };
    // The limit used below is 32 levels, so 40 are too many and 32 are just allowed. The 5000
    // siblings reach only depth 2, because a self-closed element must not add to the level of the
    // next one.
    const std::vector<Case> cases = {
        {"forty thousand levels", Nested(40000), UTXmlVerdict::TooDeep},
        {"never closed", Repeat("<a>", 40) + "text", UTXmlVerdict::TooDeep},
        {"attributes and blanks", Nested(40, "<a b=\"1\" c='2' >", "</a >"), UTXmlVerdict::TooDeep},
        {"just at the limit", Nested(32), UTXmlVerdict::Accepted},
        {"self-closed siblings", "<r>" + Repeat("<k v=\"1\"/>", 5000) + "</r>", UTXmlVerdict::Accepted},
        {"reference jumping over a comment", "&#x<!--x1;" + Nested(40) + "-->", UTXmlVerdict::Refused},
        {"decimal reference to a far semicolon", "<r>&#1 2;</r>", UTXmlVerdict::Refused},
        {"cut UTF-8 before a quote", "<r a=\"\xF0\"<!--\" >" + Nested(40) + "-->\"</r>", UTXmlVerdict::Refused},
        {"UTF-8 lead at the very end", "<r>\xE2\x82", UTXmlVerdict::Refused},
        {"declaration with a quoted '>'", "<?xml version=\"> <!-- \" ?>" + Nested(40) + "-->", UTXmlVerdict::Refused},
        {"declaration word in a value", "<?xml foo=\"x version=\"?><!--\">" + Nested(40) + "-->",
         UTXmlVerdict::Refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTCheckXmlBounds(c.text.data(), c.text.size(), {1u << 20, 32}), c.verdict) << c.name;
        TiXmlDocument doc;
        // The parsing entry point must give the same verdict as the bare check.
        const UTXmlVerdict parsed = UTParseBoundedXml(doc, c.text, {1u << 20, 32});
        EXPECT_EQ(parsed, c.verdict) << c.name;
        if (parsed != UTXmlVerdict::Accepted) {
            // An empty document shows that nothing was parsed into it after the refusal.
            EXPECT_EQ(doc.FirstChild(), nullptr) << c.name;
        }
    }
    // Two MiB of blanks contain no markup at all, so only the size can be the reason.
    const std::string big(2u << 20, ' ');
    EXPECT_EQ(UTCheckXmlBounds(big.data(), big.size(), {1u << 20, 32}), UTXmlVerdict::TooLarge);
}

// Random documents made of the pieces that matter to both readers: when the
// check accepts one at a depth limit, TinyXML never builds a deeper tree.
TEST(XmlBounds, NeverBelowTheDepthTinyXmlBuilds)
{
    // Many pieces are fragments on purpose: an open quote, half a comment or a lone reference
    // start lets the random text form constructs that the two readers could see differently.
    const std::vector<std::string> pieces = {
        "<a>", "</a>", "<b>", "</b>", "<a/>", "<b />", "<a x=\"", "<b y='", "\"", "'", ">", "/>", "/",
        "<!--", "-->", "--", "<![CDATA[", "]]>", "]]", "<?xml", "<?XML", " version=", "\"1.0\"", "?>", "<!",
        "<?", "<", " ", "\t", "\n", "x", "=", "&#x41;", "&#65;", "&#", "&#x", ";", "&amp;", "&", "\xC3\xA9",
        "\xE2\x82\xAC", "</", "<_", "<\xC3\xA9>", "</\xC3\xA9>", "<a b=c>", "<a b=c/>", " encoding=",
        "'UTF-8'", " standalone=", "<!DOCTYPE a>", "a", "1",
    };
    // The fixed seed makes a failure repeatable with the same build. The standard does not fix the
    // results of the distributions, so another standard library may draw other documents.
    std::mt19937 rng(20270101);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 40);
    int deepDocuments = 0;
    for (int round = 0; round < 60000; ++round) {
        std::string text;
        for (int n = count(rng); n > 0; --n)
            text += pieces[pick(rng)];
        TiXmlDocument doc;
        // TinyXML is called directly, without the check. Parse errors are ignored, because the
        // part of the tree built before an error counts as well. With at most 40 pieces the
        // nesting stays small.
        doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        const int built = TreeDepth(&doc);
        // Without an element there is no depth to undercut, and the limit below would become -1.
        if (built < 1)
            continue;
        if (built > 1)
            ++deepDocuments;
        // The limit is one less than what TinyXML built, for example 2 for a tree of depth 3. Any
        // verdict except Accepted will do, since the check may refuse the text for another reason.
        const UTXmlLimits below{1u << 20, built - 1};
        ASSERT_NE(UTCheckXmlBounds(text.data(), text.size(), below), UTXmlVerdict::Accepted)
            << "TinyXML built depth " << built << " from: " << text;
    }
    // Guards against an empty success: if the pieces rarely nested, the loop above would prove
    // little.
    EXPECT_GT(deepDocuments, 1000) << "the pieces hardly ever nest";

    // Well-formed nesting is measured exactly, not overestimated.
    for (int levels = 1; levels < 50; ++levels) {
        const std::string text = Nested(levels, "<e k=\"v\">", "</e>");
        EXPECT_EQ(UTCheckXmlBounds(text.data(), text.size(), {kWide.maxBytes, levels}), UTXmlVerdict::Accepted);
        // At one level this asks for a limit of 0, which admits no element.
        EXPECT_EQ(UTCheckXmlBounds(text.data(), text.size(), {kWide.maxBytes, levels - 1}), UTXmlVerdict::TooDeep);
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
