// The "ktv" facility's message box through its real form: buttons, hidden
// rows, focus, results, the close paths, selectors and a translated box;
// requests over the real pipe from ktvsend and through the in-process
// conduit. Also the selector tables of both facilities.
#include "InProcessServerMain.h"
#include "KTVDialogTables.h"
#include "KTVDictionaryList.h"
#include "KTVPipeInternalConduit.h"
#include "KTVPipePacket.h"
#include "KTVPipeServer.h"
#include "KTVPipeSession.h"
#include "KTVQtApplication.h"
#include "KTVQtFacility.h"
#include "KTVSelectDictionaries.h"
#include "KTVTranslatorCache.h"
#include "KTVUIDialog.h"
#include "KTVVorqQtFacility.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>

#include <functional>

namespace {

// Drives message boxes shown by the test process itself and checks the answers they give. A test
// sends a request, either in process or by running ktvsend against a server here, and while that
// call waits a timer finds the visible box and runs the test's act on it. The act reads the
// widgets and ends the box, which lets the call return with its response. The facility and
// selector tests show no box and reach the facilities through this pointer, which main hands to
// the runner and which must be set before they use it.
KTVQtApplication* gApplication = nullptr;

using Attributes = QList<QPair<QString, QString>>;
using Act = std::function<void(KTVUIDialog*)>;

// Recognises a message box by its child button0_widget and not by the request code, so a box
// opened by ktv.TestInternal is found too. The first match wins, so only one box may be open at a
// time; null means that none is visible.
KTVUIDialog* openMessageBox()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<KTVUIDialog*>(top);
        if (dialog && dialog->isVisible() && dialog->findChild<QWidget*>(QStringLiteral("button0_widget")))
            return dialog;
    }
    return nullptr;
}

// The button itself, whose name differs from that of its row, "button2" inside "button2_widget".
// Callers use the result without a null check, so i must be a button of the form, 0 to 3.
QPushButton* button(KTVUIDialog* dialog, int i)
{
    return dialog->findChild<QPushButton*>(QStringLiteral("button%1").arg(i));
}

bool rowShown(KTVUIDialog* dialog, int i)
{
    // isVisible() is true only while the window around the row is visible too, so this has to be
    // asked while the box is open, from within an act.
    return dialog->findChild<QWidget*>(QStringLiteral("button%1_widget").arg(i))->isVisible();
}

// Presses a button as a user does: focus, then space.
void press(KTVUIDialog* dialog, int i)
{
    QPushButton* b = button(dialog, i);
    // Focus comes first as the space key acts on a focused button. The press may end the box, so
    // acts read all they need from the dialog before calling this.
    b->setFocus(Qt::TabFocusReason);
    QTest::keyClick(b, Qt::Key_Space);
}

// Runs 'act' on the message box once it shows, from the event loop.
struct WhenShown {
    explicit WhenShown(Act act) : mAct(std::move(act))
    {
        // Polling is needed because the sending call does not return until the box is answered:
        // the act has to run from the event loop underneath it. An act must therefore end the box
        // itself.
        QObject::connect(&mTimer, &QTimer::timeout, [this]() {
            if (mDone) return;
            KTVUIDialog* dialog = openMessageBox();
            // A box that exists but is not exposed within 50 ms is left for a later tick, so no
            // keys are sent to a window that is not yet on screen.
            if (!dialog || !QTest::qWaitForWindowExposed(dialog, 50)) return;
            // Set before the act runs, since key events and closing can process further events; a
            // tick arriving then, or after the act, returns at once.
            mDone = true;
            // QApplication::focusWidget() is null without an active window, and several acts send
            // their keys to that widget or read its name.
            QApplication::setActiveWindow(dialog);
            mAct(dialog);
        });
        // Started last, when the callback is connected and all members are initialised.
        mTimer.start(5);
    }
    // Lets sendOverPipe tell an answer given through a box from one that came without any box.
    bool done() const { return mDone; }
    Act mAct;
    QTimer mTimer;
    bool mDone = false;
};

// An in-process request; returns the response (caller releases).
KTVPipePacket* sendInProcess(const QString& name, const Attributes& attributes, const Act& act,
                             KTVSTATUS* status = nullptr, QWidget* parent = nullptr)
{
    // Packets and the session are given back with release(), not deleted. The request and session
    // are released here; the response stays alive for the caller.
    auto* request = new KTVPipePacket(name, nullptr, KTVPipe::Synchronous);
    for (const auto& a : attributes) request->setAttribute(a.first, a.second);
    // The parent travels as a widget pointer, which makes sense only within one process; the pipe
    // variant has no such argument.
    if (parent) request->setAttribute(QStringLiteral("window_parent"), parent);
    auto* response = new KTVPipePacket(KTVPipe::Synchronous);
    KTVPipeSession* session = KTVPipeInternalConduit::connect();
    // Must exist before send(), which blocks until the box is answered, and lives until this
    // function returns.
    WhenShown shown(act);
    const KTVSTATUS result = session->send(request, response);
    if (status) *status = result;
    request->release();
    session->release();
    // Carries out pending deleteLater() calls now, so a closed box is destroyed before the caller
    // goes on, for instance before a parent window on its stack goes out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return response;
}

class MessageBoxTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Pending deletions run before the check. A box left visible would also be picked up by
        // the next test's WhenShown in place of its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(openMessageBox(), nullptr) << "every box is gone after its answer";
    }
    // ktvsend over the real pipe; returns its output lines.
    QStringList sendOverPipe(const QStringList& arguments, const Act& act)
    {
        // ktvsend is a separate process, but the server and its box live in this one, so WhenShown
        // can reach the box. Destruction runs in reverse order: the pump goes before the server it
        // points to, and the folder goes last.
        PipeFolder folder;
        KTVPipeServer server(QStringLiteral("mbox"), -1);
        ServerPump pump(&server);
        WhenShown shown(act);
        ClientRun run = runKtvsend(QStringList{QStringLiteral("mbox"), QStringLiteral("ktv.MessageBox")} + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(shown.done());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The parts are split at newlines and the empty one after the final newline is dropped.
        // Tests compare the whole list, so an extra line or a changed order fails them.
        return QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(MessageBoxTest, OnlyATitleShowsOneOkButtonAndPressingItAnswersOne)
{
    QString caption, text, okText;
    bool rows[4] = {};
    const QStringList out = sendOverPipe({QStringLiteral("title=The backup is complete.")}, [&](KTVUIDialog* d) {
        caption = d->windowTitle();
        text = d->findChild<QLabel*>(QStringLiteral("title"))->text();
        okText = button(d, 0)->text();
        for (int i = 0; i < 4; ++i) rows[i] = rowShown(d, i);
        press(d, 0);
    });
    // button_index counts from 0 while selected_button is the button's result: the default
    // selectionOK gives 1 for button 0.
    EXPECT_EQ(out, (QStringList{"status=0", "RSCD=0", "button_index=0", "selected_button=1"}));
    // The title attribute fills the label in the box, while the window caption stays fixed.
    EXPECT_EQ(caption, QStringLiteral("Tessarin KTV"));
    EXPECT_EQ(text, QStringLiteral("The backup is complete."));
    EXPECT_EQ(okText, QStringLiteral("OK"));
    EXPECT_TRUE(rows[0]);
    EXPECT_FALSE(rows[1] || rows[2] || rows[3]);
}

TEST_F(MessageBoxTest, TheCloseBoxAndEscapeAnswerTwoWithoutAButton)
{
    for (bool escape : {false, true}) {
        const QStringList out = sendOverPipe({QStringLiteral("title=Close me")}, [&](KTVUIDialog* d) {
            if (escape)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                d->close();
        });
        // No button was pressed, so the button_index line is absent altogether, not empty or -1.
        EXPECT_EQ(out, (QStringList{"status=0", "RSCD=0", "selected_button=2"})) << escape;
    }
}

TEST_F(MessageBoxTest, EmptyButtonTextsHideTheirRowsAndTabVisitsTheRest)
{
    bool rows[4] = {};
    QStringList visited;
    KTVPipePacket* response = sendInProcess(
        QStringLiteral("ktv.MessageBox"),
        {{"title", "Replace the file?"}, {"button_0", "Replace"}, {"button_1", "Keep both"}, {"button_2", ""},
         {"button_3", "Cancel"}, {"button_3_result", "selectionNo"}},
        [&](KTVUIDialog* d) {
            for (int i = 0; i < 4; ++i) rows[i] = rowShown(d, i);
            for (int i = 0; i < 6; ++i) {
                // The name is noted before Tab is sent, so the first entry is the initial focus.
                // Six rounds over three shown buttons also prove that the focus wraps around: 0,
                // 1, 3, 0, 1, 3.
                visited << QApplication::focusWidget()->objectName();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            press(d, 3);
        });
    EXPECT_TRUE(rows[0] && rows[1] && rows[3]);
    EXPECT_FALSE(rows[2]);
    EXPECT_EQ(visited, (QStringList{"button0", "button1", "button3", "button0", "button1", "button3"}));
    EXPECT_EQ(response->attributeAsLong(QStringLiteral("selected_button")), selectionNo);
    EXPECT_EQ(response->attributeAsString(QStringLiteral("button_index")), QStringLiteral("3"));
    response->release();
}

TEST_F(MessageBoxTest, FocusButtonIndexMovesTheFocusOnlyToAShownButton)
{
    // Each case requests texts for buttons 1 and 2 only, so row 3 is hidden and index 3 falls back
    // to button0. "missing" gets the same result from the table default of 0.
    struct Case {
        const char* name;
        Attributes extra;
        const char* code;
        const char* focused;
    } cases[] = {
        {"index 2", {{"focus_button_index", "2"}}, "ktv.MessageBox", "button2"},
        {"index 0", {{"focus_button_index", "0"}}, "ktv.MessageBox", "button0"},
        {"missing", {}, "ktv.MessageBox", "button0"},
        {"hidden row", {{"focus_button_index", "3"}}, "ktv.MessageBox", "button0"},
        {"TestInternal ignores it", {{"focus_button_index", "2"}}, "ktv.TestInternal", "button0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attributes attributes = {{"title", "Focus"}, {"button_1", "One"}, {"button_2", "Two"}};
        attributes += c.extra;
        QString focused;
        KTVPipePacket* response = sendInProcess(QString::fromLatin1(c.code), attributes, [&](KTVUIDialog* d) {
            // Read before close(), as the focus leaves the box with it. An empty name stands for
            // no focus and fails the comparison below with a readable message.
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            d->close();
        });
        EXPECT_EQ(focused, QString::fromLatin1(c.focused));
        response->release();
    }
}

TEST_F(MessageBoxTest, ResultsAreSelectionNamesOrNumbersAndAMissingOneAnswersMinusOne)
{
    // Names are matched with their case: selectionYes gives 3, but selectionyes gives -1 like any
    // unknown word. For button 0 the request's selectionSignIn (17) replaces the table's default
    // selectionOK, which would give 1.
    struct Case {
        int button;
        const char* result;  // null: no result key
        long selected;
    } cases[] = {
        {1, "selectionYes", 3}, {2, "7", 7}, {3, nullptr, -1}, {1, "nonsense", -1}, {0, "selectionSignIn", 17},
        {2, "selectionyes", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result ? c.result : "(none)");
        Attributes attributes = {{"title", "Results"}, {"button_1", "One"}, {"button_2", "Two"}, {"button_3", "Three"}};
        if (c.result) attributes += {QStringLiteral("button_%1_result").arg(c.button), QString::fromLatin1(c.result)};
        KTVPipePacket* response =
            sendInProcess(QStringLiteral("ktv.MessageBox"), attributes, [&](KTVUIDialog* d) { press(d, c.button); });
        EXPECT_EQ(response->attributeAsLong(QStringLiteral("selected_button")), c.selected);
        // The index is answered even when the result is -1, so a client can still tell which
        // button was pressed.
        EXPECT_EQ(response->attributeAsString(QStringLiteral("button_index")), QString::number(c.button));
        response->release();
    }
}

TEST_F(MessageBoxTest, SystemStartupErrorGivesTitleAndIconButButtonsOnlyFromTheRequest)
{
    for (const char* locale : {"", "de"}) {
        SCOPED_TRACE(locale);
        QString text, okText;
        // Starts as the value the test rejects, so an act that never ran cannot pass.
        bool hasIcon = false;
        KTVPipePacket* response = sendInProcess(
            QStringLiteral("ktv.MessageBox"), {{"selector", "SystemStartupError"}, {"locale", locale}},
            [&](KTVUIDialog* d) {
                text = d->findChild<QLabel*>(QStringLiteral("title"))->text();
                hasIcon = !d->findChild<QLabel*>(QStringLiteral("icon"))->pixmap(Qt::ReturnByValue).isNull();
                okText = button(d, 0)->text();
                press(d, 0);
            });
        EXPECT_EQ(text, QString::fromUtf8(*locale ? "Unbekannter Fehler" : "Unknown Error"));
        EXPECT_TRUE(hasIcon);
        EXPECT_EQ(okText, QString()) << "no MessageBox defaults under another selector";
        // The defaults come from one selector's table: SystemStartupError has no button_0_result,
        // so pressing button 0 finds no result and answers -1.
        EXPECT_EQ(response->attributeAsLong(QStringLiteral("selected_button")), -1);
        response->release();
    }
}

TEST_F(MessageBoxTest, IconsComeFromTheIconTableAndAParentWindowIsUsed)
{
    // Declared before the request is sent, so it outlives the box that uses it as parent.
    QWidget parent;
    QWidget* seenParent = nullptr;
    // Starts true because a missing icon is expected here; only an act that ran can turn it false.
    bool hasIcon = true;
    KTVPipePacket* response = sendInProcess(QStringLiteral("ktv.MessageBox"), {{"title", "No icon"}, {"icon", "7"}},
                                            [&](KTVUIDialog* d) {
                                                seenParent = d->parentWidget();
                                                hasIcon = !d->findChild<QLabel*>(QStringLiteral("icon"))
                                                               ->pixmap(Qt::ReturnByValue)
                                                               .isNull();
                                                d->close();
                                            }, nullptr, &parent);
    EXPECT_EQ(seenParent, &parent);
    EXPECT_FALSE(hasIcon);
    response->release();
}

TEST_F(MessageBoxTest, AFormThatCannotBeBuiltFailsAndAnUnknownCodeGoesToDefault)
{
    KTVSTATUS status = -1;
    // The act is empty because no box is expected. The failure shows both in the status and in the
    // response, which carries no selected_button.
    KTVPipePacket* response = sendInProcess(QStringLiteral("ktv.NoSuchDialog"), {}, [](KTVUIDialog*) {}, &status);
    EXPECT_EQ(status, KTVPipe::StatusFailed);
    EXPECT_FALSE(response->hasAttribute(QStringLiteral("selected_button")));
    response->release();
}

TEST(KtvFacilityTest, MethodInformationNamesTheMessageBoxSelector)
{
    KTVQtFacility* ktv = gApplication->ktvFacility();
    EXPECT_EQ(ktv->methodInformation(QStringLiteral("MessageBox")).value(QStringLiteral("selectors")).asStringList(),
              QStringList{QStringLiteral("MessageBox")});
    // An empty map marks a method without method information, although TestInternal can be
    // requested and shows a box.
    EXPECT_TRUE(ktv->methodInformation(QStringLiteral("TestInternal")).isEmpty());
}

TEST(SelectorTablesTest, SelectorsGiveTheirDefaultsAndNoSelectorGivesNone)
{
    auto lookup = [](KTVPipeFacility* facility, const char* selector, const char* key) {
        auto* request = new KTVPipePacket(QStringLiteral("x.y"), nullptr, KTVPipe::Synchronous);
        KTVDictionaryList* list = gApplication->dictionaryListForRequest(request, facility, QString::fromLatin1(selector));
        // Reads a value as a form would, by resolving a placeholder such as %{icon}. A key that is
        // not found gives an empty string, so the cases expecting "" cannot tell a missing key
        // from an empty value.
        QString value = list->interpolateString(QStringLiteral("%{") + QLatin1String(key) + QLatin1Char('}'));
        list->release();
        request->release();
        return value;
    };
    KTVPipeFacility* vorq = gApplication->vorqFacility();
    KTVPipeFacility* ktv = gApplication->ktvFacility();
    struct Case {
        KTVPipeFacility* facility;
        const char* selector;
        const char* key;
        const char* value;
    } cases[] = {
        {vorq, "", "button_count", ""},
        {vorq, "", "icon", ""},
        {vorq, "ErrorDialogBase", "button_count", "0"},
        {vorq, "ErrorDialogBase", "enable_description", "True"},
        {vorq, "ErrorDialogBase", "close_title", "Close"},
        {vorq, "ErrorDialogBase", "icon", "1"},
        {vorq, "ChoiceDialogBase", "button_count", "2"},
        {vorq, "ChoiceDialogBase", "enable_description", "False"},
        {vorq, "ChoiceDialogBase", "button3_description", ""},
        {vorq, "OptionalMessageDialogBase", "settings_path", "global"},
        {vorq, "OptionalMessageDialogBase", "settings_org", "Tessarin"},
        {vorq, "PrivacyPolicyConsent", "local_policy_link", "PrivacyPolicy.html"},
        {vorq, "PrivacyPolicyConsent", "icr_close_icon", "10"},
        {vorq, "PrivacyPolicyConsent", "icr_icon", "9"},
        {vorq, "PrivacyPolicyConsent", "icr_policy_type_privacy", "Tessarin privacy policy"},
        {ktv, "MessageBox", "button_0_result", "selectionOK"},
        {ktv, "MessageBox", "focus_button_index", "0"},
        {ktv, "SystemStartupError", "icon", "1"},
        {ktv, "SystemStartupError", "title", "Unknown Error"},
        {ktv, "KTVErrorBase", "title", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookup(c.facility, c.selector, c.key), QString::fromLatin1(c.value)) << c.selector << " " << c.key;
    // Addresses are settings under .invalid; the privacy text links to one.
    for (const char* key : {"privacy_link", "export_compliance_link", "icr_policy_link_privacy",
                            "icr_policy_link_export_compliance"})
        EXPECT_TRUE(QUrl(lookup(vorq, "PrivacyPolicyConsent", key)).host().endsWith(QLatin1String(".invalid"))) << key;
    // Compares two looked-up values instead of a fixed address, so the check holds for whatever
    // link is configured.
    EXPECT_TRUE(lookup(vorq, "PrivacyPolicyConsent", "message_text").contains(lookup(vorq, "PrivacyPolicyConsent", "privacy_link")));
}

// The translatable texts of one form: context (its class), text, string id.
struct FormText {
    // Together these are the three arguments of QTranslator::translate(): context, source text
    // and, as disambiguation, the id.
    QString context, text, id;
};

QList<FormText> translatableFormTexts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Recorded as a failure because the empty list returned alone would look like a form
        // without texts.
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    // A text of placeholders only is filled from the dictionaries, which
    // are translated themselves.
    static const QRegularExpression placeholder(QStringLiteral("%\\{[^}]*\\}"));
    QXmlStreamReader xml(&file);
    QString context;
    QList<FormText> texts;
    // atEnd() also becomes true on a parse error, so broken XML ends the loop early; the
    // hasError() check afterwards keeps a partial list from passing unnoticed.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("class") && context.isEmpty()) {
            context = xml.readElementText();  // the form's; custom widgets' classes come later
        } else if (xml.name() == QLatin1String("string")) {
            // Attributes are fetched before readElementText(), which moves the reader on to the
            // end of the element.
            const QXmlStreamAttributes attributes = xml.attributes();
            const bool notr = attributes.value(QLatin1String("notr")) == QLatin1String("true");
            const QString id = attributes.value(QLatin1String("comment")).toString();
            const QString text = xml.readElementText();
            // Keeps a text only if a letter remains without its placeholders: "%{title}" leaves
            // nothing and is skipped, "%{count} files" is kept. The removal works on a copy, so
            // the full text is stored.
            if (!notr && QString(text).remove(placeholder).contains(QRegularExpression(QStringLiteral("\\p{L}"))))
                texts.append({context, text, id});
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return texts;
}

TEST(SelectorTablesTest, EveryTranslatableDefaultAndFormTextHasAGermanText)
{
    QTranslator* german = KTVTranslatorCache::translatorForLocale(QStringLiteral("ktvmain.qm"), QStringLiteral("de"));
    ASSERT_NE(german, nullptr);
    int checked = 0;
    for (const char* const* const* list : {vorqSelectDictionaries, ktvSelectDictionaries}) {
        // Both the list of tables and each table end with a null pointer. Within a table, a
        // section is two leading entries, then rows of four, then a null.
        for (const char* const* const* table = list; *table; ++table) {
            const char* const* p = *table;
            while (*p) {
                // Steps over the section's two leading entries to its first row. A section with
                // two rows takes 2 + 8 + 1 = 11 entries, and the next one starts right behind it.
                p += 2;
                for (; *p; p += 4) {
                    // Addresses are deployment settings: they stay as configured.
                    if (!p[1] || QString::fromUtf8(p[2]).contains(QLatin1String("://"))) continue;
                    // In a row, p[0] is the key, p[1] the translation context, p[2] the text and
                    // p[3] the id. A null context marks a text that is not translated.
                    ++checked;
                    // translate() returns an empty string when the catalogue has no entry, so this
                    // finds missing translations without fixing their wording.
                    EXPECT_FALSE(german->translate(p[1], p[2], p[3]).isEmpty()) << p[0] << " " << p[3];
                }
                // Passes the null that closed the rows; if another null follows, the table ends.
                ++p;
            }
        }
    }
    // The exact count guards against a walk that skips rows and so checks nothing. Adding or
    // removing a translatable default means changing this number.
    EXPECT_EQ(checked, 13);

    // Every form in the library's resources, translated while it is built
    // by its string id in the context of its class.
    const QStringList forms = QDir(QStringLiteral(":/forms")).entryList({QStringLiteral("*.ui")}, QDir::Files);
    EXPECT_EQ(forms.size(), 7) << forms.join(' ').toStdString();
    int formTexts = 0;
    for (const QString& form : forms) {
        for (const FormText& t : translatableFormTexts(QStringLiteral(":/forms/") + form)) {
            ++formTexts;
            const std::string where = (form + QLatin1Char(' ') + t.text).toStdString();
            // The id is part of the lookup key below, so a form text without one is reported by
            // itself.
            EXPECT_FALSE(t.id.isEmpty()) << where << " has no string id";
            EXPECT_FALSE(german->translate(t.context.toUtf8().constData(), t.text.toUtf8().constData(),
                                           t.id.toUtf8().constData())
                             .isEmpty())
                << where << " " << t.id.toStdString();
        }
    }
    // Counts form texts, separately from the table defaults above, so a form whose texts are no
    // longer recognised is noticed.
    EXPECT_EQ(formTexts, 13);
}

}  // namespace

int main(int argc, char** argv) { return RunTestsWithInProcessServer(argc, argv, gApplication); }
