/*
 * Puts hand-written replies into a communicator's transfer buffer, calls HandleResponse and checks
 * the result code, the two global status codes, the session id and the log lines. Handle() carries
 * that path for the tests of replies. The last test leaves the handler aside and holds
 * UTXmlNestingWithin against TinyXML's own parse of random texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "CUTCommunicator.h"
#include "CUTConfigManager.h"
#include "CUTResponseData.h"
#include "CUTStringConverter.h"
#include "SendTestSupport.h"
#include "UTXmlText.h"

namespace {

using namespace uttest;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The reply handler reads what the transfer left in the communicator's
// buffer; the tests put the reply there themselves.
class ReplyFrameTest : public ::testing::Test {
protected:
    // Runs while mFolders still exists; the next test then gets a new manager instead of this
    // one's settings.
    void TearDown() override { CUTConfigManager::Destroy(); }

    int32_t Handle(const std::string& reply, std::u16string* session = nullptr)
    {
        // The codes are globals and tests call Handle() in loops, so a value from the row before
        // would show through.
        gReqStatusCode = 0;
        gExtDepStatusCode = 0;
        CUTCommunicator communicator("https://127.0.0.1/UT/receiver.aspx");
        communicator.GetTransferBuffer().Write(reply.data(), reply.size());
        // Not empty, so that an id cleared by the handler differs from one it left alone.
        std::u16string id = u"previous";
        int32_t result = communicator.HandleResponse(id);
        if (session) *session = id;
        return result;
    }

    DataFolders mFolders;
};

TEST_F(ReplyFrameTest, FrameWithOnlyAStatusOf189)
{
    LogWatch log;
    std::u16string session;
    EXPECT_EQ(Handle(kDecl + "<R><REQ_STATUS_CODE>189</REQ_STATUS_CODE></R>", &session), 0);
    // 189 counts as accepted and is stored as 199. The absent fields cost a log line each but not
    // the result.
    EXPECT_EQ(gReqStatusCode, 199);
    EXPECT_TRUE(session.empty()) << "the caller's id is replaced by what the reply gave";
    for (const char* line : {"Cannot find REQ_SESSION_ID!!", "Cannot find EXT_DEP_STATUS_CODE!!",
                             "Cannot find EXT_DEP_EXCEPTION_MSG!!",
                             "This request is being sent without payload!!"}) {
        EXPECT_TRUE(log.Has(line)) << line;
    }
}

TEST_F(ReplyFrameTest, FieldsAreReadAndLogged)
{
    LogWatch log;
    std::u16string session;
    std::string reply = kDecl +
                        "<UT><REQ_SESSION_ID>Sitzung-\xC3\xA4</REQ_SESSION_ID>"
                        "<REQ_STATUS_CODE>199</REQ_STATUS_CODE><EXT_DEP_STATUS_CODE> -7 </EXT_DEP_STATUS_CODE>"
                        "<EXT_DEP_EXCEPTION_MSG>back end said no</EXT_DEP_EXCEPTION_MSG><Other>1</Other></UT>";
    // The padded " -7 " reads as -7, the unknown element Other does no harm, and the two bytes C3
    // A4 arrive as the one character U+00E4.
    EXPECT_EQ(Handle(reply, &session), 0);
    EXPECT_EQ(session, u"Sitzung-\u00e4");
    EXPECT_EQ(gExtDepStatusCode, -7);
    EXPECT_TRUE(log.Has("ExtDepStatusCode = -7, ExtDepExceptionMsg = [back end said no]"));
    EXPECT_TRUE(log.Has("\nResponse:\n" + reply + "\n"));
}

TEST_F(ReplyFrameTest, EmptyElementsAreReportedAsMissingContext)
{
    LogWatch log;
    std::string reply = kDecl +
                        "<R><REQ_SESSION_ID/><REQ_STATUS_CODE></REQ_STATUS_CODE><EXT_DEP_STATUS_CODE/>"
                        "<EXT_DEP_EXCEPTION_MSG/></R>";
    EXPECT_EQ(Handle(reply), 10);
    for (const char* line : {"REQ_SESSION_ID context is missing!!", "REQ_STATUS_CODE context is missing!!",
                             "EXT_DEP_STATUS_CODE context is missing!!"}) {
        EXPECT_TRUE(log.Has(line)) << line;
    }
    EXPECT_FALSE(log.Has("Cannot find EXT_DEP_EXCEPTION_MSG!!"));
}

TEST_F(ReplyFrameTest, StatusTextsAndTheirLogLines)
{
    struct Row {
        std::string status;
        int32_t result;
        int32_t stored;
        const char* line;
    };
    // Accepted statuses such as 190 give 0 with 199 stored; the others are stored as read. Reading
    // skips leading white space and a plus sign, gives 0 for x199 and stops at 2147483647 for
    // 99999999999 instead of wrapping. A null line means that no log line is checked.
    const std::vector<Row> rows = {
        {"190", 0, 199, "This request was rejected by the server!!"},
        {"-100", 0, 199, "This request doesn't have all required parameters!!"},
        {"120", 9, 120, "Server is restarting, wait to resend again!"},
        {"404", 8, 404, "Server Return Error StatusCode 404!"},
        {"\n\t 199", 0, 199, nullptr},
        {"+189", 0, 199, "This request is being sent without payload!!"},
        {"x199", 8, 0, "Server Return Error StatusCode 0!"},
        {"99999999999", 8, 2147483647, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        LogWatch log;
        EXPECT_EQ(Handle(kDecl + "<R><REQ_STATUS_CODE>" + row.status + "</REQ_STATUS_CODE></R>"), row.result);
        EXPECT_EQ(gReqStatusCode, row.stored);
        if (row.line) {
            EXPECT_TRUE(log.Has(row.line));
        }
    }
}

TEST_F(ReplyFrameTest, WhatIsNotAFrame)
{
    struct Row {
        const char* name;
        std::string reply;
        int32_t result;
        const char* line;
    };
    // The explicit length 5 keeps the zero byte in the text; the good frame behind it is not
    // found. The bare declaration passes that search and fails in the parse, hence its other log
    // line.
    const std::vector<Row> rows = {
        {"empty", "", 6, "Empty Response Data"},
        {"HTML", "<html><body>hello</body></html>", 7, "Cannot find the xml string in response!!"},
        {"frame after a zero byte", std::string("junk\0", 5) + kDecl + "<R><REQ_STATUS_CODE>199</REQ_STATUS_CODE></R>",
         7, "Cannot find the xml string in response!!"},
        {"declaration only", kDecl, 7, "Parse Response Error!!"},
        {"declaration in upper case", "<?XML version=\"1.0\"?><R><REQ_STATUS_CODE>199</REQ_STATUS_CODE></R>", 7,
         "Cannot find the xml string in response!!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogWatch log;
        EXPECT_EQ(Handle(row.reply), row.result);
        EXPECT_EQ(gReqStatusCode, 0);
        EXPECT_TRUE(log.Has(row.line));
    }
}

TEST_F(ReplyFrameTest, OnlyAnAcceptedReplyStoresAndSavesTheSendTime)
{
    CUTConfigManager* config = CUTConfigManager::Instance();
    // A known start value, so that a stamp written by the refused reply would show.
    config->SetLastSendTimestamp(-1, true);
    EXPECT_EQ(Handle(kDecl + "<R><REQ_STATUS_CODE>120</REQ_STATUS_CODE></R>"), 9);
    EXPECT_EQ(config->GetLastSendTimestamp(true), -1);

    int64_t before = static_cast<int64_t>(time(nullptr));
    EXPECT_EQ(Handle(kDecl + "<R><REQ_STATUS_CODE>199</REQ_STATUS_CODE></R>"), 0);
    // Read back from the store file, not from memory.
    CUTConfigManager::Destroy();
    int64_t stamp = CUTConfigManager::Instance()->GetLastSendTimestamp(true);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, before + 5);
}

// Nesting hidden from a byte-wise scan where TinyXML reads on: a quoted
// '>' in the declaration, a character reference that runs to a far ';',
// a UTF-8 lead byte that swallows a quote.
TEST_F(ReplyFrameTest, NestingHiddenBehindWhatTinyXmlReadsOverIsABadReply)
{
    std::string deep;
    for (int i = 0; i < 40000; ++i) deep += "<a>";
    // A plain scan would take the comment opener in each text as real, skip to the end mark and
    // count no nesting, while TinyXML would enter 40000 elements by recursion. In the third text
    // F0 announces four bytes, so the quote and the two characters after it belong to that
    // character, and the value ends at the quote behind the two dashes.
    const std::vector<std::string> replies = {
        "<?xml version=\"> <!-- \" ?>" + deep + "-->",
        kDecl + "<R>&#x<!--x1;" + deep + "--></R>",
        kDecl + "<R a=\"\xF0\"<!--\" >" + deep + "--></R>",
    };
    for (const std::string& reply : replies) {
        LogWatch log;
        EXPECT_EQ(Handle(reply), 7);
        EXPECT_TRUE(log.Has("Parse Response Error!!"));
    }
}

// Counts the elements along the deepest path below node: 2 for a document whose root element has
// one child.
int TreeDepth(const TiXmlNode* node)
{
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->ToElement() != nullptr) deepest = std::max(deepest, 1 + TreeDepth(child));
    }
    return deepest;
}

// Whatever the scan lets through, TinyXML's parser (which links every node
// it began, also when it then fails) never goes deeper than the bound:
// random texts made of the pieces where a scan and the parser could part.
TEST_F(ReplyFrameTest, NestingBoundIsNeverBelowWhatTinyXmlEnters)
{
    const std::vector<std::string> pieces = {
        "<a>", "</a>", "<a/>", "<b x='1'>", "</b>", "<a x=\">\">", "<a x='/>'>", "<!--", "-->", "<![CDATA[",
        "]]>", "<?x", "<?xml version='1.0'?>", ">", "\"", "'", "< ", "<!DOCTYPE a [", "]", "text", "/", "=",
        "<\xC3\xA4>", "<_>", "<a ", "&lt;", " "};
    const int bound = 4;
    // A fixed seed and plain remainders rather than a library distribution, so each run and
    // platform gets the same texts.
    std::mt19937 random(20270101);
    int passed = 0;
    int deepestPassed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
        // A refused text proves nothing here: the scan may be too strict for some texts, but must
        // not be too lax.
        if (!UTXmlNestingWithin(text.data(), text.size(), bound)) continue;
        ++passed;
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        const int depth = TreeDepth(&document);
        deepestPassed = std::max(deepestPassed, depth);
        ASSERT_LE(depth, bound) << text;
    }
    // The texts that pass are many and reach the bound.
    EXPECT_GT(passed, 2000);
    // Equality matters: a scan that refused depth 4 would leave 3 here and still pass the check in
    // the loop.
    EXPECT_EQ(deepestPassed, bound);

    std::string flat = kDecl + "<R>";
    // Closed elements must give their level back: 20000 siblings below R stay at depth 2.
    for (int i = 0; i < 10000; ++i) flat += "<REQ_SESSION_ID>x</REQ_SESSION_ID><e/>";
    EXPECT_TRUE(UTXmlNestingWithin(flat.data(), flat.size(), 2)) << "siblings are no nesting";
}

}  // namespace

// Google Test takes ownership of the environment, which has to be added before RUN_ALL_TESTS sets
// environments up.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new uttest::SendTestEnvironment());
    return RUN_ALL_TESTS();
}
