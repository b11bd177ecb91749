// Copy rules of the exported value objects and the library's exception.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CUTException.h"
#include "CUTLoggerManager.h"
#include "CUTStringConverter.h"
#include "CUTProductInfo.h"
#include "CUTUserInfo.h"
#include "TessarinUserInfo.h"
#include "TestSupport.h"

namespace {

using Setter = void (CUTProductInfo::*)(const vorqSTRING&);
using Getter = const vorqSTRING& (CUTProductInfo::*)() const;

// Ties a setter to its getter through member pointers, so one loop can drive many properties. The
// name serves only to label a failure.
struct FieldAccess {
    const char* name;
    Setter set;
    Getter get;
};

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. A property is covered by the loops below only if it has a row here.
const std::vector<FieldAccess>& ProductFields()
{
    static const std::vector<FieldAccess> fields = {
        {"SerialNumber", &CUTProductInfo::SetSerialNumber, &CUTProductInfo::GetSerialNumber},
        {"ProductLineId", &CUTProductInfo::SetProductLineId, &CUTProductInfo::GetProductLineId},
        {"ReleaseId", &CUTProductInfo::SetReleaseId, &CUTProductInfo::GetReleaseId},
        {"ReleaseType", &CUTProductInfo::SetReleaseType, &CUTProductInfo::GetReleaseType},
        {"CountryCode", &CUTProductInfo::SetCountryCode, &CUTProductInfo::GetCountryCode},
        {"Language", &CUTProductInfo::SetLanguage, &CUTProductInfo::GetLanguage},
        {"LicenseProductLineId", &CUTProductInfo::SetLicenseProductLineId,
         &CUTProductInfo::GetLicenseProductLineId},
        {"LicenseReleaseId", &CUTProductInfo::SetLicenseReleaseId, &CUTProductInfo::GetLicenseReleaseId},
        {"LicenseReleaseType", &CUTProductInfo::SetLicenseReleaseType,
         &CUTProductInfo::GetLicenseReleaseType},
        {"ProgramType", &CUTProductInfo::SetProgramType, &CUTProductInfo::GetProgramType},
    };
    return fields;
}

// Lets unique_ptr end an object through Dispose() instead of delete. It takes the CUTObject base,
// so the same deleter serves CUTProductInfo and CUTUserInfo.
struct Disposer {
    void operator()(CUTObject* object) const { object->Dispose(); }
};

// One setter call and the record it must leave behind.
struct CopyCase {
    const char* label;
    const char16_t* text;
    // A count of characters to copy, or -1 to copy up to the terminating NUL.
    int32_t length;
    const char16_t* expectedText;  // null: no text
    // The length is kept exactly as it was given, even when no text is: -1 is not replaced by the
    // counted length, and -5 stays -5.
    int32_t expectedLength;
};

// Text "abcdef" with length 3 must come back as "abc" and 3. With 0 or -5 the text is null but the
// length is still recorded. An empty text with -1 gives a non-null empty string, which differs
// from having no text.
const CopyCase kCopyCases[] = {
    {"first three of six", u"abcdef", 3, u"abc", 3},
    {"exact count", u"abcdef", 6, u"abcdef", 6},
    {"up to the NUL", u"abcdef", -1, u"abcdef", -1},
    {"non-ASCII up to the NUL", u"Zo\u00eb \u6771\u4eac", -1, u"Zo\u00eb \u6771\u4eac", -1},
    {"length 0", u"abcdef", 0, nullptr, 0},
    {"other negative length", u"abcdef", -5, nullptr, -5},
    {"null text with a length", nullptr, 4, nullptr, 4},
    {"null text, -1", nullptr, -1, nullptr, -1},
    {"empty text up to the NUL", u"", -1, u"", -1},
};

// The source argument is the pointer that was handed to the setter, so the check can tell a real
// copy from a kept pointer. A failed ASSERT_NE leaves only this helper; that is enough to keep
// std::u16string from being built on null.
void ExpectRecord(const vorqSTRING& actual, const CopyCase& c, const char16_t* source)
{
    EXPECT_EQ(actual.length, c.expectedLength) << c.label;
    if (c.expectedText == nullptr) {
        EXPECT_EQ(actual.text, nullptr) << c.label;
        return;
    }
    ASSERT_NE(actual.text, nullptr) << c.label;
    EXPECT_NE(actual.text, source) << c.label << ": the setter must copy, not keep the caller's text";
    EXPECT_EQ(std::u16string(actual.text), std::u16string(c.expectedText)) << c.label;
}

}  // namespace

// An untouched field reads as null text with length -1, so it can be told apart from a field set
// with length 0, which records 0.
TEST(ProductInfo, NewDescriptionHasEveryFieldUnset)
{
    std::unique_ptr<CUTProductInfo, Disposer> product(CUTProductInfo::Create());
    for (const FieldAccess& field : ProductFields()) {
        // The raw pointer is needed because unique_ptr offers no ->* operator.
        const vorqSTRING& record = (product.get()->*field.get)();
        EXPECT_EQ(record.text, nullptr) << field.name;
        EXPECT_EQ(record.length, -1) << field.name;
    }
}

// Ten fields times nine cases make 90 objects. Each pair gets a fresh one, so text left by an
// earlier case cannot hide a setter that did nothing.
TEST(ProductInfo, EverySetterFollowsTheCopyRules)
{
    for (const FieldAccess& field : ProductFields()) {
        for (const CopyCase& c : kCopyCases) {
            std::unique_ptr<CUTProductInfo, Disposer> product(CUTProductInfo::Create());
            // The caller's buffer changes afterwards; the copy must not.
            std::u16string caller = c.text ? std::u16string(c.text) : std::u16string();
            // A std::u16string cannot represent null, so the null cases pass nullptr explicitly.
            // The empty-text case passes a valid pointer to a lone NUL.
            vorqSTRING given{c.text ? caller.c_str() : nullptr, c.length};
            (product.get()->*field.set)(given);
            // A setter that kept the pointer would now give back "#bcdef". An empty buffer has no
            // character to overwrite and is skipped.
            if (!caller.empty()) caller[0] = u'#';
            SCOPED_TRACE(field.name);
            // The caller string is still alive here, so comparing the addresses is meaningful.
            ExpectRecord((product.get()->*field.get)(), c, given.text);
        }
    }
}

// All fields are set before the first one is read. If two of them shared storage, the later value
// would show up under the earlier name.
TEST(ProductInfo, FieldsAreIndependent)
{
    std::unique_ptr<CUTProductInfo, Disposer> product(CUTProductInfo::Create());
    const auto& fields = ProductFields();
    std::vector<std::u16string> texts;
    // Gives "value-A" for index 0 up to "value-J" for index 9. The vector is complete before any
    // c_str() is taken, because growing it could move the strings and leave earlier pointers
    // dangling.
    for (size_t i = 0; i < fields.size(); ++i) texts.push_back(u"value-" + std::u16string(1, u'A' + i));
    for (size_t i = 0; i < fields.size(); ++i)
        (product.get()->*fields[i].set)(vorqSTRING{texts[i].c_str(), -1});
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(std::u16string((product.get()->*fields[i].get)().text), texts[i]) << fields[i].name;
}

TEST(ProductInfo, SettingTwiceReplacesTheFirstCopy)
{
    std::unique_ptr<CUTProductInfo, Disposer> product(CUTProductInfo::Create());
    product->SetReleaseId(vorqSTRING{u"first", -1});
    const char16_t* firstCopy = product->GetReleaseId().text;
    ASSERT_NE(firstCopy, nullptr);
    // The count cuts the new text: six characters of "second value" are "second".
    product->SetReleaseId(vorqSTRING{u"second value", 6});
    EXPECT_EQ(std::u16string(product->GetReleaseId().text), u"second");
    EXPECT_EQ(product->GetReleaseId().length, 6);
    // Length 0 must drop the previous copy and not leave "second" in place.
    product->SetReleaseId(vorqSTRING{u"x", 0});
    EXPECT_EQ(product->GetReleaseId().text, nullptr);
    EXPECT_EQ(product->GetReleaseId().length, 0);
}

// The getter returns a reference to the object's own record, so the setter's argument is the very
// field it replaces. A setter that released the old text before copying would read freed memory.
TEST(ProductInfo, SettingAFieldFromItsOwnRecordKeepsTheText)
{
    std::unique_ptr<CUTProductInfo, Disposer> product(CUTProductInfo::Create());
    product->SetLanguage(vorqSTRING{u"Fran\u00e7ais", -1});
    product->SetLanguage(product->GetLanguage());
    ASSERT_NE(product->GetLanguage().text, nullptr);
    EXPECT_EQ(std::u16string(product->GetLanguage().text), u"Fran\u00e7ais");
    // Copying between two fields of one object must work as well, with the source field still
    // holding its text.
    product->SetCountryCode(product->GetLanguage());
    EXPECT_EQ(std::u16string(product->GetCountryCode().text), u"Fran\u00e7ais");
}

TEST(UserInfo, LoginFollowsTheCopyRules)
{
    {
        std::unique_ptr<CUTUserInfo, Disposer> user(CUTUserInfo::Create());
        EXPECT_EQ(user->GetLogin().text, nullptr);
        EXPECT_EQ(user->GetLogin().length, -1);
    }
    for (const CopyCase& c : kCopyCases) {
        std::unique_ptr<CUTUserInfo, Disposer> user(CUTUserInfo::Create());
        // The literal itself is passed here and cannot be changed afterwards, so the pointer
        // comparison in ExpectRecord is what proves the copy.
        vorqSTRING given{c.text, c.length};
        user->SetLogin(given);
        ExpectRecord(user->GetLogin(), c, c.text);
        // Setting the login from its own record must change nothing, including in the cases with
        // null text, where only the length carries over.
        user->SetLogin(user->GetLogin());
        ExpectRecord(user->GetLogin(), c, c.text);
    }
}

// This holder is an ordinary local, with no Create() or Dispose() around it, yet it follows the
// same length rule: five characters of the text are "alice".
TEST(UserInfo, InternalHolderWorksOnTheStack)
{
    TessarinUserInfo holder;
    holder.SetLogin(vorqSTRING{u"alice@example", 5});
    EXPECT_EQ(std::u16string(holder.GetLogin().text), u"alice");
    EXPECT_EQ(holder.GetLogin().length, 5);
}

TEST(Exception, ConstructorsAndSetters)
{
    CUTException plain;
    // Severity 2 is the default whenever a constructor is not given one; the message-only and
    // cause-only constructors below rely on it too.
    EXPECT_EQ(plain.GetSeverity(), 2);
    EXPECT_TRUE(plain.GetMessage().empty());
    EXPECT_EQ(plain.GetCause(), nullptr);

    EXPECT_EQ(CUTException(1).GetSeverity(), 1);
    CUTException withMessage(u"disk full");
    EXPECT_EQ(withMessage.GetSeverity(), 2);
    EXPECT_EQ(withMessage.GetMessage(), u"disk full");

    // A null message in the constructor counts as an empty one.
    CUTException nullMessage(0, nullptr, nullptr);
    EXPECT_EQ(nullMessage.GetSeverity(), 0);
    EXPECT_TRUE(nullMessage.GetMessage().empty());

    // Passing null to the setter is not a way to clear the message: the old text stays.
    withMessage.SetMessage(nullptr);
    EXPECT_EQ(withMessage.GetMessage(), u"disk full");
    withMessage.SetMessage(u"other");
    EXPECT_EQ(withMessage.GetMessage(), u"other");

    CUTException outer(1, u"outer", new CUTException(u"inner"));
    ASSERT_NE(outer.GetCause(), nullptr);
    EXPECT_EQ(outer.GetCause()->GetMessage(), u"inner");
    // A copy shares the cause instead of freeing it twice.
    CUTException copy(outer);
    EXPECT_EQ(copy.GetCause(), outer.GetCause());
    // Replacing the cause on one exception must not reach the copy, which goes on holding the
    // first cause.
    outer.SetCause(new CUTException(u"replaced"));
    EXPECT_EQ(outer.GetCause()->GetMessage(), u"replaced");
    EXPECT_EQ(copy.GetCause()->GetMessage(), u"inner");

    // The severity of the cause is not taken over: the wrapper has 2 although its cause has 0.
    CUTException fromCause(new CUTException(0));
    EXPECT_EQ(fromCause.GetSeverity(), 2);
    EXPECT_EQ(fromCause.GetCause()->GetSeverity(), 0);

    CUTCommException comm(u"upload failed");
    const CUTException& base = comm;
    EXPECT_EQ(base.GetMessage(), u"upload failed");
}

TEST(Exception, ReportLogsTheChainOutermostFirstByLevel)
{
    uttest::TempDir dir;
    CUTLoggerManager::Instance()->Configure(UTFromUtf8(dir.path()).c_str(),
                                            UTFromUtf8(dir.sub("QUILLETLog.log")).c_str(), 1 << 20, 3, 5);
    ASSERT_TRUE(CUTLoggerManager::Instance()->IsConfigured());

    // The chain is built from the inside out and ends up as severity 1, 0, 7, 2 from the outermost
    // inwards. Severity 7 has no level, so its message is left out, but the walk must go on to the
    // cause behind it.
    auto* inner = new CUTException(2, u"inner \u00e9chec", nullptr);
    auto* hidden = new CUTException(7, u"unknown severity", inner);
    auto* middle = new CUTException(0, u"middle note", hidden);
    CUTException outer(1, u"outer warning", middle);
    ReportException(outer);

    const std::string log = uttest::ReadFile(dir.sub("QUILLETLog.log"));
    // The labels are padded to the width of "Warning", so the blanks are part of the search text.
    const size_t w = log.find("Warning | ");
    const size_t i = log.find("Info   | ");
    const size_t e = log.find("Error  | ");
    ASSERT_NE(w, std::string::npos) << log;
    ASSERT_NE(i, std::string::npos) << log;
    ASSERT_NE(e, std::string::npos) << log;
    // Rising offsets prove the order: the outermost exception comes first and the innermost last.
    EXPECT_LT(w, i);
    EXPECT_LT(i, e);
    // Searching from the label's offset with the line end included shows that the message follows
    // its label and closes the line.
    EXPECT_NE(log.find("outer warning\n", w), std::string::npos);
    EXPECT_NE(log.find("middle note\n", i), std::string::npos);
    EXPECT_NE(log.find("inner \u00e9chec\n", e), std::string::npos);
    EXPECT_EQ(log.find("unknown severity"), std::string::npos);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The result is nonzero when a test failed and has to become the exit status, or a test runner
    // would see success.
    return RUN_ALL_TESTS();
}
