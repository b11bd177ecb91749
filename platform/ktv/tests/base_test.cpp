// Dictionaries, dictionary lists and interpolation, values, the translator
// cache with a test locale, the string class and file locations.
#include "KTVDictionary.h"
#include "KTVDictionaryList.h"
#include "KTVPipePacket.h"
#include "KTVPipePacketDictionary.h"
#include "KTVTranslatorCache.h"
#include "TStr.h"
#include "VorqUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

const QString kTranslations = QStringLiteral(KTV_TEST_BINARY_DIR "/translations");

// The request's view stands before the selector, so the title found in both comes from the
// request, while the icon falls through to the selector.
TEST(DictionaryListTest, SearchesFrontToBackAndSetWritesWhereTheKeyWasFound)
{
    auto* request = new KTVPipePacket(QStringLiteral("vorq.ErrorDialog"), nullptr, KTVPipe::Synchronous);
    request->setAttribute(QStringLiteral("title"), QStringLiteral("From request"));
    request->setAttribute(QStringLiteral("license_name"), QStringLiteral("Product"));
    auto* view = new KTVPipePacketDictionary(request);
    auto* selector = new KTVDictionary(nullptr);
    selector->set(QStringLiteral("title"), QStringLiteral("From selector"));
    selector->set(QStringLiteral("icon"), "1");
    auto* list = new KTVDictionaryList();
    list->append(view);
    list->append(selector);
    // The list keeps its own references, so the test can drop these two and still use both
    // dictionaries through it.
    view->release();
    selector->release();

    EXPECT_EQ(list->search(QStringLiteral("title")).asString(), QStringLiteral("From request"));
    EXPECT_EQ(list->search(QStringLiteral("icon")).asString(), QStringLiteral("1"));
    // A deliberately invalid, non-null start value proves that a failed search writes null; it is
    // never dereferenced.
    KTVDictionaryBase* found = reinterpret_cast<KTVDictionaryBase*>(1);
    KTVValue missing = list->search(QStringLiteral("nothing"), &found);
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(missing.isMissing());
    EXPECT_EQ(missing.asString(), QString());
    EXPECT_EQ(missing.asLong(), 0);

    // "caption" goes into the dictionary that holds "license_name": the request.
    list->search(QStringLiteral("license_name"), &found);
    ASSERT_EQ(found, view);
    found->set(QStringLiteral("caption"), list->search(QStringLiteral("license_name")).asString());
    // Writing to the view reaches the packet behind it, so the new attribute can be read from the
    // request itself.
    EXPECT_EQ(request->attributeAsString(QStringLiteral("caption")), QStringLiteral("Product"));
    request->release();
    list->release();  // frees the view, which frees the request
}

TEST(DictionaryListTest, InterpolationReplacesPlaceholdersAnywhere)
{
    KTVDictionary values;
    values.set(QStringLiteral("caption"), QStringLiteral("Title"));
    // A value may hold placeholders of its own: settings_path becomes %{show_context}, which
    // becomes "global".
    values.set(QStringLiteral("settings_path"), QStringLiteral("%{show_context}"));
    values.set(QStringLiteral("show_context"), QStringLiteral("global"));
    values.set(QStringLiteral("self"), QStringLiteral("<%{self}>"));
    // These two keys refer to each other four times per level, so the text would grow 4, 16, 64
    // times and never settle without a bound.
    values.set(QStringLiteral("a"), QStringLiteral("%{b}%{b}%{b}%{b}"));
    values.set(QStringLiteral("b"), QStringLiteral("%{a}%{a}%{a}%{a}"));
    // A number is turned into text when it is inserted.
    values.setValue(QStringLiteral("n"), KTVValue(static_cast<qint64>(42)));
    // Declared after the dictionary it points to, so the list is destroyed first.
    KTVDictionaryList list({&values});
    struct Case {
        QString text, expected;
    };
    // An unknown key yields nothing, while malformed placeholders, such as an unclosed one or one
    // with an inner space, stay as written. A doubled percent sign is no escape: the first stays
    // and the second opens the placeholder, giving "%Title".
    const QList<Case> cases = {
        {QStringLiteral("%{caption}"), QStringLiteral("Title")},
        {QStringLiteral("a %{caption} b %{caption}"), QStringLiteral("a Title b Title")},
        {QStringLiteral("%{missing}|"), QStringLiteral("|")},
        {QStringLiteral("%{settings_path}"), QStringLiteral("global")},
        {QStringLiteral("%{n} items"), QStringLiteral("42 items")},
        {QStringLiteral("100% {caption} %{ caption} %{caption"), QStringLiteral("100% {caption} %{ caption} %{caption")},
        {QStringLiteral("%{}"), QStringLiteral("%{}")},
        {QStringLiteral("%%{caption}"), QStringLiteral("%Title")},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(list.interpolateString(c.text, nullptr), c.expected) << c.text.toStdString();
    // Keys that refer to themselves or each other end, and stay bounded.
    QString self = list.interpolateString(QStringLiteral("%{self}"));
    // Each level adds one "<" and one ">", so at least three levels must be expanded and at most
    // 50 fit into 100 characters.
    EXPECT_TRUE(self.startsWith(QLatin1String("<<<")));
    EXPECT_LE(self.size(), 100);
    // The bound is 1048576 characters with 64 to spare.
    EXPECT_LE(list.interpolateString(QStringLiteral("%{a}")).size(), (1 << 20) + 64);
}

TEST(TranslatorCacheTest, TranslatesSelectorDefaultsForATestLocale)
{
    // Points the cache at the translations built for the tests; the variable is removed again at
    // the end so that later tests do not see it.
    qputenv("KTV_TRANSLATIONS_DIR", kTranslations.toLocal8Bit());
    KTVTranslatorCache::retain();
    QTranslator* german = KTVTranslatorCache::translatorForLocale(QStringLiteral("ktvtest.qm"), QStringLiteral("de_DE"));
    ASSERT_NE(german, nullptr);  // de_DE falls back to de
    // Both spellings of the locale must give the very same translator object, not just an equal
    // one.
    EXPECT_EQ(KTVTranslatorCache::translatorForLocale(QStringLiteral("ktvtest.qm"), QStringLiteral("de-DE")), german);
    EXPECT_EQ(KTVTranslatorCache::translatorForLocale(QStringLiteral("ktvtest.qm"), QStringLiteral("fr_FR")), nullptr);
    // Locales with path parts, an empty one and one with a space give no translator, so a locale
    // cannot lead out of the translations folder.
    for (const QString& bad : {QStringLiteral("../de"), QStringLiteral("de/../../x"), QString(), QStringLiteral("d e")})
        EXPECT_EQ(KTVTranslatorCache::translatorForLocale(QStringLiteral("ktvtest.qm"), bad), nullptr);
    // The file name is held to the same rule as the locale.
    EXPECT_EQ(KTVTranslatorCache::translatorForLocale(QStringLiteral("../de/ktvtest.qm"), QStringLiteral("de")), nullptr);

    KTVDictionary selector;
    selector.setValue(QStringLiteral("close_title"),
                      KTVValue::translatable(QStringLiteral("Close"), QStringLiteral("TestContext"), QStringLiteral("IDS_TEST_CLOSE")));
    selector.setValue(QStringLiteral("hello"), KTVValue::translatable(QStringLiteral("Hello %{name}"), QStringLiteral("TestContext"),
                                                                      QStringLiteral("IDS_TEST_HELLO")));
    // Has the same text as close_title but is not marked translatable, so it must stay "Close"
    // while the other becomes German.
    selector.setValue(QStringLiteral("plain"), KTVValue(QStringLiteral("Close")));
    KTVDictionary request;
    request.set(QStringLiteral("name"), QStringLiteral("Ana"));
    // The request comes first and supplies the name that the selector's greeting asks for.
    KTVDictionaryList list({&request, &selector});
    EXPECT_EQ(list.interpolateString(QStringLiteral("%{close_title}|%{plain}"), german),
              QString::fromUtf8("Schließen|Close"));
    // The text is translated with its placeholder still in it and filled in afterwards; looking up
    // "Hello Ana" would find no translation.
    EXPECT_EQ(list.interpolateString(QStringLiteral("%{hello}"), german), QStringLiteral("Hallo Ana"));
    EXPECT_EQ(list.interpolateString(QStringLiteral("%{hello}"), nullptr), QStringLiteral("Hello Ana"));
    KTVTranslatorCache::release();
    // One release() balances the one retain(), so the lookups in between took no use of their own.
    EXPECT_EQ(KTVTranslatorCache::useCount(), 0);
    qunsetenv("KTV_TRANSLATIONS_DIR");
}

TEST(ValueTest, ConversionsOfTheAttributeTypes)
{
    KTVPipePacket packet;
    // The surrounding spaces do not hinder the conversion to 17, whereas text that is no number
    // gives 0.
    packet.setAttribute(QStringLiteral("text"), QStringLiteral(" 17 "));
    packet.setAttribute(QStringLiteral("word"), QStringLiteral("seventeen"));
    packet.setAttribute(QStringLiteral("int"), 5);
    packet.setAttribute(QStringLiteral("long"), -9L);
    packet.setAttribute(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(packet.attributeAsLong(QStringLiteral("text")), 17);
    EXPECT_EQ(packet.attributeAsLong(QStringLiteral("word")), 0);
    EXPECT_EQ(packet.attributeAsString(QStringLiteral("int")), QStringLiteral("5"));
    EXPECT_EQ(packet.attributeAsLong(QStringLiteral("long")), -9);
    EXPECT_EQ(packet.attributeAsStringList(QStringLiteral("list")).size(), 2);
    // Asking for a widget where a number is stored gives null rather than a reinterpreted value.
    EXPECT_EQ(packet.attributeAsWidget(QStringLiteral("int")), nullptr);
    EXPECT_FALSE(packet.hasAttribute(QStringLiteral("none")));
    EXPECT_EQ(packet.attributeAsString(QStringLiteral("none")), QString());

    // The name splits at its first dot, so the code keeps the later one: "Message.Box".
    KTVPipePacket request(QStringLiteral("ktv.Message.Box"), nullptr, KTVPipe::Synchronous);
    EXPECT_EQ(request.facility(), QStringLiteral("ktv"));
    EXPECT_EQ(request.code(), QStringLiteral("Message.Box"));
    KTVDictionary extra;
    extra.set(QStringLiteral("int"), QStringLiteral("replaced"));
    // Merging replaces an existing attribute together with its type: the number 5 becomes a
    // string.
    packet.updateAttributes(&extra);
    EXPECT_EQ(packet.attributeAsString(QStringLiteral("int")), QStringLiteral("replaced"));
}

TEST(TStrTest, ShiftAndEncodings)
{
    struct Case {
        QString text, head, rest;
    };
    // Only the first separator splits. Without one the whole text is the head and nothing remains;
    // a leading one gives an empty head.
    const QList<Case> cases = {
        {QStringLiteral("first second third"), QStringLiteral("first"), QStringLiteral("second third")},
        {QStringLiteral("single"), QStringLiteral("single"), QString()},
        {QStringLiteral(" leading"), QString(), QStringLiteral("leading")},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        TStr text(c.text);
        // shift() changes the text it is called on, so the remainder can be checked only after
        // this call.
        EXPECT_EQ(text.shift(QStringLiteral(" ")).text(), c.head);
        EXPECT_EQ(text.text(), c.rest);
    }
    // Four characters take six bytes in UTF-8, because the last two need two bytes each.
    TStr umlaut(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"));
    EXPECT_STREQ(umlaut.toUtf8(), "Gr\xc3\xbc\xc3\x9f");
    const char16_t* wide = umlaut.toUtf16LE();
    EXPECT_EQ(wide[2], u'\u00fc');
    // Four UTF-16 units fill indexes 0 to 3, so index 4 must hold the terminator.
    EXPECT_EQ(wide[4], 0);
}

TEST(VorqUtilTest, LocalWebPagesFolderOfALocale)
{
    QTemporaryDir programFiles;
    qputenv("CommonProgramFiles", programFiles.path().toLocal8Bit());
    // The subfolder is created too, but the expected result is the locale folder above it, with a
    // trailing slash.
    QDir().mkpath(programFiles.path() + QStringLiteral("/Tessarin/LocalPages/en_US/Webdepot"));
    EXPECT_EQ(VorqUtil::getVorqFileLocation(9, QStringLiteral("en_US")),
              programFiles.path() + QStringLiteral("/Tessarin/LocalPages/en_US/"));
    // No folder exists for this locale, and the result is an empty string rather than a path that
    // leads nowhere.
    EXPECT_EQ(VorqUtil::getVorqFileLocation(9, QStringLiteral("de_DE")), QString());
    EXPECT_EQ(VorqUtil::getVorqFileLocation(9, QStringLiteral("../en_US")), QString());
    // The locale folder exists here, so the empty result comes from the first argument.
    EXPECT_EQ(VorqUtil::getVorqFileLocation(3, QStringLiteral("en_US")), QString());
    qunsetenv("CommonProgramFiles");
}

}  // namespace
