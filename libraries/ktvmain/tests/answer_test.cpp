// The answer path every dialog shares: the dictionary list of a request,
// binding a window to its request, one answer per dialog, the selection and
// icon tables, text and attribute lookups, the scoped translator. Windows
// are real forms of the library, offscreen.
#include "InProcessServerMain.h"
#include "KTVDialogTables.h"
#include "KTVDictionary.h"
#include "KTVDictionaryList.h"
#include "KTVPipeConduit.h"
#include "KTVPipeFacilityInvocationContext.h"
#include "KTVPipeInternalConduit.h"
#include "KTVPipePacket.h"
#include "KTVPipeServer.h"
#include "KTVPipeSession.h"
#include "KTVQtApplication.h"
#include "KTVQtFacility.h"
#include "KTVUIDialog.h"
#include "KTVUIElement.h"
#include "KTVVorqQtBaseFacility.h"
#include "ScopedTranslator.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Tests run against one application object in the test's own process; main sets this pointer
// before the first test and clears it after the last. AnswerFacility is a small dialog facility,
// and the fixture registers a fresh one for each test that needs a window. sendShow sends a
// request that blocks until the dialog is answered, while a timer works the window from inside the
// event loop that is waiting. The remaining tests call the lookup tables, text helpers and
// translator directly, without a window.
KTVQtApplication* gApplication = nullptr;

// Each dictionary is its name and the name of its base (null for none), then its entries as key,
// null, text, null. One more null closes the dictionary and a last one closes the table, so a
// dropped null shifts everything after it. AnswerDerived overrides only the title; its icon and
// caption come from AnswerBase.
const char* const kAnswerTestTable[] = {
    "AnswerBase", nullptr,
        "title", nullptr, "Base title", nullptr,
        "icon", nullptr, "2", nullptr,
        "caption", nullptr, "Base caption", nullptr,
        nullptr,
    "AnswerDerived", "AnswerBase",
        "title", nullptr, "Derived title", nullptr,
        nullptr,
    nullptr,
};

}  // namespace

// A facility of the common handler shape over the library's message-box
// form: "answer.Show" opens it, its first button answers 1 with
// "button_index" "0".
class AnswerFacility : public KTVVorqQtBaseFacility {
    Q_OBJECT
public:
    // The table has to be read before a request can pick "AnswerBase" or "AnswerDerived" by its
    // selector.
    AnswerFacility() { readSelectDictionaries(kAnswerTestTable); }
    QString facility() const override { return QStringLiteral("answer"); }
    // Becomes null by itself when the window is deleted, which is how the tests see that it has
    // gone and how TearDown avoids deleting it twice.
    QPointer<KTVUIDialog> window;

public slots:
    // Opens the form and returns pending, so the sender goes on waiting; button0_clicked or
    // respondClosed completes the request later.
    KTVSTATUS Show(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket*)
    {
        KTVDictionaryList* list = gApplication->dictionaryListForRequest(request, this, QStringLiteral("AnswerBase"));
        const QString locale = list->search(QStringLiteral("locale")).asString();
        window = KTVUIDialog::create(QStringLiteral("ktv_MessageBox"), locale);
        if (!window) {
            // The list belongs to this method until released, so the failure path has to release
            // it as well.
            list->release();
            return KTVPipe::StatusFailed;
        }
        // Connected before the window is shown, so that even an immediate close is answered.
        // respondClosed is overloaded, and qOverload picks the form that takes the context and the
        // selection.
        connect(window.data(), &KTVUIDialog::respondClosed, this,
                qOverload<KTVPipeFacilityInvocationContext*, int>(&KTVVorqQtBaseFacility::respondClosed));
        gApplication->initUI(window->element(), session, request, this, list, Qt::WindowFlags());
        // The window is bound to its values by now, and this method's own hold on the list is no
        // longer needed.
        list->release();
        window->element()->bringToFront(true);
        return KTVPipe::StatusPending;
    }
    // Runs for a click on the form's widget "button0". The extra dictionary adds its entry to the
    // response beside the selection.
    void button0_clicked(KTVPipeFacilityInvocationContext* context)
    {
        KTVDictionary extra;
        extra.set(QStringLiteral("button_index"), "0");
        closeAndRespond(context, selectionOK, &extra);
    }
};

namespace {

// Registers the facility under its own name for one test at a time, so that "answer.Show" reaches
// this instance and no window is carried into the next test.
class AnswerTest : public ::testing::Test {
protected:
    void SetUp() override { KTVPipeConduit::registerFacility(&facility, QString()); }
    void TearDown() override
    {
        KTVPipeConduit::unregisterFacility(facility.facility());
        // A test that failed halfway can leave its window open. It is deleted here, while the
        // facility that its signals are connected to still exists.
        if (facility.window) delete facility.window.data();
    }
    // Sends "answer.Show" in process; 'act' runs once the window is up.
    KTVPipePacket* sendShow(const QList<QPair<QString, QString>>& attributes,
                            const std::function<void(KTVUIDialog*)>& act, KTVSTATUS* status = nullptr)
    {
        // The caller owns the returned response and must release it; request and session are
        // released here. 'act' has to end the dialog, because send() returns only once the request
        // is answered.
        auto* request = new KTVPipePacket(QStringLiteral("answer.Show"), nullptr, KTVPipe::Synchronous);
        for (const auto& a : attributes) request->setAttribute(a.first, a.second);
        auto* response = new KTVPipePacket(KTVPipe::Synchronous);
        KTVPipeSession* session = KTVPipeInternalConduit::connect();
        // Queued before the blocking send, and run by the event loop that send keeps going.
        // Capturing locals by reference works because this method stays on the stack until send
        // returns.
        QTimer::singleShot(0, [&]() {
            spinUntil([&]() { return facility.window && facility.window->isVisible(); }, 5000);
            // The window can still be missing after the wait of 5000 ms, and then 'act' is
            // skipped.
            if (facility.window) act(facility.window);
        });
        KTVSTATUS result = session->send(request, response);
        if (status) *status = result;
        // Checked before the session is released, while it can still be asked.
        EXPECT_EQ(session->context(), nullptr) << "the session keeps no context of a closed window";
        request->release();
        session->release();
        return response;
    }
    AnswerFacility facility;
};

// Looks up the same keys under different selectors to fix the search order: request first, then
// the chosen dictionary, then that dictionary's base.
TEST_F(AnswerTest, RequestAttributesWinOverTheSelectorAndTheSelectorOverItsBase)
{
    // 'dictionaries' is the expected length of the list: 1 for the request alone, 2 when a
    // selector was found. A base is not counted separately, so "AnswerDerived" gives 2 although
    // its icon "2" comes from AnswerBase. An empty selector in the request also overrides the
    // default, which leaves only the request.
    struct Case {
        const char* name;
        QList<QPair<QString, QString>> attributes;
        const char* defaultSelector;
        const char* title;
        const char* icon;
        int dictionaries;
    } cases[] = {
        {"default selector", {}, "AnswerBase", "Base title", "2", 2},
        {"request wins", {{"title", "Mine"}}, "AnswerBase", "Mine", "2", 2},
        {"selector over base", {{"selector", "AnswerDerived"}}, "AnswerBase", "Derived title", "2", 2},
        {"empty selector picks none", {{"selector", ""}}, "AnswerBase", "", "", 1},
        {"unknown selector", {{"selector", "Nobody"}}, "AnswerBase", "", "", 1},
        {"no default", {}, "", "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* request = new KTVPipePacket(QStringLiteral("answer.Show"), nullptr, KTVPipe::Synchronous);
        for (const auto& a : c.attributes) request->setAttribute(a.first, a.second);
        KTVDictionaryList* list =
            gApplication->dictionaryListForRequest(request, &facility, QString::fromLatin1(c.defaultSelector));
        EXPECT_EQ(list->count(), c.dictionaries);
        EXPECT_EQ(list->search(QStringLiteral("title")).asString(), QString::fromLatin1(c.title));
        EXPECT_EQ(list->search(QStringLiteral("icon")).asString(), QString::fromLatin1(c.icon));
        request->release();
        list->release();
    }
}

// Follows one click through the whole path: Show returned pending, yet the sender ends up with the
// answered status and the values set by the button's slot.
TEST_F(AnswerTest, AButtonAnswersOnceWithItsSelectionAndTheWindowGoes)
{
    QString shownTitle;
    // Starts at -1 so that the expected 0 can only come from the window.
    qint64 clientPID = -1;
    KTVSTATUS status = -1;
    KTVPipePacket* response = sendShow({{"caption", "Backup"}, {"title", "Saved."}, {"button_0", "OK"}},
                                       [&](KTVUIDialog* window) {
                                           shownTitle = window->windowTitle();
                                           clientPID = window->element()->clientPID();
                                           // The value the window would answer if it were closed
                                           // instead of its button being clicked.
                                           EXPECT_EQ(window->element()->closeSelection(), selectionClose);
                                           window->findChild<QPushButton*>(QStringLiteral("button0"))->click();
                                       }, &status);
    EXPECT_EQ(status, KTVPipe::StatusAnswered);
    // The window's title comes from the attribute "caption"; "title" is a different text of the
    // dialog.
    EXPECT_EQ(shownTitle, QStringLiteral("Backup"));
    EXPECT_EQ(clientPID, 0) << "an in-process client at the top has no process of its own";
    EXPECT_EQ(response->attributeAsLong(QStringLiteral("RSCD")), 0);
    EXPECT_EQ(response->attributeAsLong(QStringLiteral("selected_button")), selectionOK);
    EXPECT_EQ(response->attributeAsString(QStringLiteral("button_index")), QStringLiteral("0"));
    response->release();
    // A plain pass of the event loop may leave a deleteLater() pending, so the deferred deletions
    // are carried out explicitly before checking that the window is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(facility.window.isNull());
}

// Both ways of dismissing the window must give the same answer as each other, and a different one
// from the button.
TEST_F(AnswerTest, TheCloseBoxAndEscapeAnswerCloseOnce)
{
    for (bool escape : {false, true}) {
        KTVPipePacket* response = sendShow({{"title", "Closing"}}, [&](KTVUIDialog* window) {
            if (escape)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                window->close();
        });
        // Exactly the two attributes checked below: a closed window adds no "button_index", unlike
        // a click on the button.
        EXPECT_EQ(response->attributeKeys().size(), 2);
        EXPECT_EQ(response->attributeAsLong(QStringLiteral("RSCD")), 0);
        EXPECT_EQ(response->attributeAsLong(QStringLiteral("selected_button")), selectionClose);
        response->release();
    }
}

// The counterpart to the in-process case, where the process number is 0: here a real ktvsend
// process connects through a named pipe.
TEST_F(AnswerTest, ANamedPipeClientIsTheWindowsClientProcess)
{
    PipeFolder folder;
    KTVPipeServer server(QStringLiteral("answer-pid"), -1);
    ServerPump pump(&server);
    // 'seen' also serves as the flag that the click was made; while it is -1 the timer keeps
    // looking for the window.
    qint64 seen = -1, started = 0;
    QTimer poll;
    // The timer has to be running before the client starts, because the call that runs ktvsend
    // returns only when the client has ended, and that takes the click made here.
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        if (!facility.window || !facility.window->isVisible() || seen != -1) return;
        seen = facility.window->element()->clientPID();
        facility.window->findChild<QPushButton*>(QStringLiteral("button0"))->click();
    });
    poll.start(5);
    ClientRun run = runKtvsend({QStringLiteral("answer-pid"), QStringLiteral("answer.Show"), QStringLiteral("title=Hi")});
    // The client's process number is known only after the run, so the comparison waits until then.
    started = run.pid;
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(seen, started);
    // The line break is part of the match: without it, "selected_button=16" would pass as 1 too.
    EXPECT_TRUE(run.out.contains("selected_button=1\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("button_index=0\n")) << run.out.toStdString();
}

// Names match by exact case and numbers must fill the whole text, so "selectionYes" gives 3 while
// "selectionyes" and "3x" give -1. Negative numbers are passed through as they are, such as "-3".
TEST(DialogTablesTest, SelectionNamesAndNumbers)
{
    struct Case {
        const char* text;
        long code;
    } cases[] = {
        {"selectionNone", 0}, {"selectionOK", 1},        {"selectionClose", 2},    {"selectionYes", 3},
        {"selectionNo", 4},   {"selectionNotShown", 5},  {"selectionTryAgain", 16}, {"selectionSignIn", 17},
        {"selectionyes", -1}, {"SELECTIONYES", -1},      {"7", 7},                 {"42", 42},
        {"-3", -3},           {"", -1},                  {"selection", -1},        {"3x", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(selectionFromString(QString::fromLatin1(c.text)), c.code) << c.text;
}

TEST(DialogTablesTest, IconTableAndIconValues)
{
    // Valid indexes run from 0 to 16, and the values on either side give a null string.
    EXPECT_TRUE(iconNameForIndex(-1).isNull());
    EXPECT_TRUE(iconNameForIndex(17).isNull());
    // Index 0 is inside the table but has no icon. Qt compares null and empty strings as equal, so
    // this line does not tell the two apart.
    EXPECT_EQ(iconNameForIndex(0), QString());
    EXPECT_EQ(iconNameForIndex(14), QStringLiteral("icon_internet"));

    KTVVorqQtBaseFacility* base = gApplication->ktvFacility();
    // A fatal check, since the pointer is used in the loop below.
    ASSERT_NE(base, nullptr);
    struct Case {
        const char* value;
        const char* path;
    } cases[] = {
        {"1", ":/images/erroricon.png"},      {"2", ":/images/warningIcon.png"}, {"3", ":/images/informationIcon.png"},
        {"4", ":/images/questionIcon.png"},   {"9", ":/images/erroricon2.png"},  {"10", ":/images/flat_closebtn.png"},
        {"14", ":/images/icon_internet.png"}, {"15", ":/images/test_fail.png"},  {"16", ":/images/test_pass.png"},
        {"0", ""}, {"7", ""}, {"17", ""}, {"-1", ""}, {"warningIcon", ""}, {"", ""},
    };
    // The value has to be the number of an icon: "14" becomes the name icon_internet and then
    // ":/images/icon_internet.png". An icon's name, such as "warningIcon", is not accepted, and
    // "7" lies within the range yet has no picture.
    for (const Case& c : cases) {
        KTVDictionary values;
        values.set(QStringLiteral("icon"), QString::fromLatin1(c.value));
        // The list points at a dictionary on the stack, so it is released before that dictionary
        // goes out of scope at the end of each pass.
        auto* list = new KTVDictionaryList(QList<KTVDictionaryBase*>{&values});
        EXPECT_EQ(base->iconNameFromString(QStringLiteral("icon"), list), QString::fromLatin1(c.path)) << c.value;
        list->release();
    }
    // A null list is allowed and gives an empty result.
    EXPECT_EQ(base->iconNameFromString(QStringLiteral("icon"), nullptr), QString());
}

TEST(DialogTablesTest, TextAndAttributeLookups)
{
    KTVVorqQtBaseFacility* base = gApplication->ktvFacility();
    KTVDictionary values;
    values.set(QStringLiteral("text"), QStringLiteral("Hello"));
    // A value made up of digits is taken as the number of a text, not as the text itself, so
    // "1042" is not returned as it stands.
    values.set(QStringLiteral("id"), QStringLiteral("1042"));
    auto* list = new KTVDictionaryList(QList<KTVDictionaryBase*>{&values});
    EXPECT_EQ(base->textFromStringId(QStringLiteral("text"), list), QStringLiteral("Hello"));
    EXPECT_EQ(base->textFromStringId(QStringLiteral("id"), list), QString()) << "no id texts are defined";
    EXPECT_EQ(base->textFromStringId(QStringLiteral("missing"), list), QString());
    EXPECT_EQ(base->textFromStringId(QStringLiteral("text"), nullptr), QString());
    list->release();

    auto* request = new KTVPipePacket(QStringLiteral("ktv.MessageBox"), nullptr, KTVPipe::Synchronous);
    request->setAttribute(QStringLiteral("empty"), QString());
    request->setAttribute(QStringLiteral("name"), QStringLiteral("Grüße"));
    // A missing attribute and an empty one both give null, so a caller cannot tell them apart by
    // the result.
    EXPECT_EQ(base->wCharLookup(QStringLiteral("missing"), request), nullptr);
    EXPECT_EQ(base->wCharLookup(QStringLiteral("empty"), request), nullptr);
    // The returned array belongs to the caller and is freed with delete[].
    char16_t* copy = base->wCharLookup(QStringLiteral("name"), request);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"Grüße");
    // The word has five UTF-16 units at indexes 0 to 4, so index 5 must hold the terminator.
    EXPECT_EQ(copy[5], 0);
    delete[] copy;
    request->release();
}

// Texts looked up by number change language only while a translator object is in effect; the
// checks before, inside and after each block show that nothing lingers.
TEST(DialogTablesTest, ScopedTranslatorTranslatesTheSignInTextsForAWhile)
{
    EXPECT_EQ(ktvVorqDataString(0), QStringLiteral("Tessarin Account"));
    EXPECT_EQ(ktvVorqDataString(2), QString());
    {
        ScopedTranslator translator(QStringLiteral("ktvmain.qm"), QStringLiteral("de"));
        ASSERT_NE(translator.translator(), nullptr);
        EXPECT_EQ(ktvVorqDataString(0), QStringLiteral("Tessarin-Konto"));
        EXPECT_EQ(ktvVorqDataString(1), QStringLiteral("Verbindung wird hergestellt..."));
        // Ends the translation before the object's scope does; the next two lines check that the
        // pointer is gone and the English text is back.
        translator.reset();
        EXPECT_EQ(translator.translator(), nullptr);
        EXPECT_EQ(ktvVorqDataString(1), QStringLiteral("Connecting..."));
    }
    {
        ScopedTranslator translator(QStringLiteral("ktvmain.qm"), QStringLiteral("de_AT"));  // falls back to de
        EXPECT_EQ(ktvVorqDataString(0), QStringLiteral("Tessarin-Konto"));
    }
    // Here no reset was called, so it is the destructor that must have removed the German texts.
    EXPECT_EQ(ktvVorqDataString(0), QStringLiteral("Tessarin Account"));
    // A locale without a translation is not an error: the object exists, but its translator is
    // null.
    ScopedTranslator none(QStringLiteral("ktvmain.qm"), QStringLiteral("xx"));
    EXPECT_EQ(none.translator(), nullptr);
}

}  // namespace

// gApplication is passed by reference, so it is filled in before any test runs; code that runs
// earlier, such as static initialization, would still find it null.
int main(int argc, char** argv) { return RunTestsWithInProcessServer(argc, argv, gApplication); }

#include "answer_test.moc"
