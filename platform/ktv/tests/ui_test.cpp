// Windows built from forms: custom widgets, form names, interpolation and
// translation, the delegate's button slots, keyboard use, the close paths
// and the links a label may open. Offscreen, through the real widgets.
#include "KTVDictionary.h"
#include "KTVDictionaryList.h"
#include "KTVPipeFacilityInvocationContext.h"
#include "KTVUIDialog.h"
#include "KTVUIElement.h"
#include "KTVUIWidget.h"
#include "widgets/KTVCommandLinkButton.h"
#include "widgets/KTVFlatButton.h"
#include "widgets/KTVHyperlinkLabel.h"
#include "widgets/KTVLightStdButton.h"
#include "widgets/KTVLightStdSSCheckbox.h"
#include "widgets/KTVToggleButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "TestSupport.h"

// The slots follow the pattern of a child's object name plus "_clicked", which is how a press on a
// form's button finds them. Renaming a button in the form breaks the match without a compile
// error. As the class has Q_OBJECT inside a .cpp file, the .moc include at the end is needed.
class ButtonDelegate : public QObject {
    Q_OBJECT
public:
    QStringList pressed;
    QList<KTVPipeFacilityInvocationContext*> contexts;
public slots:
    void ok_clicked(KTVPipeFacilityInvocationContext* c) { record("ok", c); }
    void flat_clicked(KTVPipeFacilityInvocationContext* c) { record("flat", c); }
    void command_clicked(KTVPipeFacilityInvocationContext* c) { record("command", c); }
    void toggle_clicked(KTVPipeFacilityInvocationContext* c) { record("toggle", c); }
    void agree_clicked(KTVPipeFacilityInvocationContext* c) { record("agree", c); }

private:
    // Both lists grow together, so entries with the same index belong to the same press. The
    // contexts are kept as bare pointers for comparison and no reference is taken.
    void record(const char* name, KTVPipeFacilityInvocationContext* c)
    {
        pressed << QString::fromLatin1(name);
        contexts << c;
    }
};

// Stands in for the desktop: QDesktopServices calls open by its name, given as a string, so the
// slot's name and its QUrl parameter must stay as they are.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

namespace {

const QString kTranslations = QStringLiteral(KTV_TEST_BINARY_DIR "/translations");

// Holds the window in a QPointer because some tests let it delete itself; the pointer then turns
// null and TearDown leaves it alone.
struct DialogFixture : ::testing::Test {
    void SetUp() override
    {
        // The file name and its folder are set before a test opens a form, since a form's texts
        // are translated as it is created.
        KTVUIElement::setTranslationFile(QStringLiteral("ktvtest.qm"));
        qputenv("KTV_TRANSLATIONS_DIR", kTranslations.toLocal8Bit());
    }
    void TearDown() override
    {
        if (dialog) delete dialog.data();
        qunsetenv("KTV_TRANSLATIONS_DIR");
    }
    // Puts the new window in place of the old one without deleting that. A test that opens several
    // must get rid of each before the next call.
    KTVUIDialog* open(const QString& locale = QString())
    {
        dialog = KTVUIDialog::create(QStringLiteral("TestForm"), locale);
        return dialog.data();
    }
    void showActive()
    {
        dialog->show();
        QApplication::setActiveWindow(dialog);
        // Keyboard focus needs an active window, and focusWidget() may be null without one. A
        // failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    QPointer<KTVUIDialog> dialog;
};

TEST_F(DialogFixture, AFormLoadsWithItsCustomWidgetsOnlyFromTheResources)
{
    ASSERT_NE(open(), nullptr);
    ASSERT_NE(dialog->element(), nullptr);
    // The object name comes from inside the form and differs from the name it is loaded by.
    EXPECT_EQ(dialog->objectName(), QStringLiteral("LightThemeForm"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Form title"));
    // findChild with a type matches only that class or one derived from it, so these checks fail
    // if the loader falls back to a plain widget.
    EXPECT_NE(dialog->findChild<KTVHyperlinkLabel*>(QStringLiteral("link")), nullptr);
    EXPECT_NE(dialog->findChild<KTVCommandLinkButton*>(QStringLiteral("command")), nullptr);
    EXPECT_NE(dialog->findChild<KTVToggleButton*>(QStringLiteral("toggle")), nullptr);
    EXPECT_NE(dialog->findChild<KTVLightStdSSCheckbox*>(QStringLiteral("agree")), nullptr);
    EXPECT_NE(dialog->findChild<KTVFlatButton*>(QStringLiteral("flat")), nullptr);
    QWidget* ok = dialog->findChild<KTVLightStdButton*>(QStringLiteral("ok"));
    ASSERT_NE(ok, nullptr);
    // The element can be found from a child as well as from the window itself, and both ways must
    // give the same object.
    EXPECT_EQ(KTVUIElement::elementFromChild(ok), dialog->element());
    EXPECT_EQ(KTVUIElement::elementFromQObject(dialog), dialog->element());

    // Request codes name forms: nothing outside the resources' forms folder.
    for (const char* name : {"", "Missing", "../tests/forms/TestForm", "forms/TestForm", "/TestForm", "TestForm.ui",
                             ":/forms/TestForm"})
        EXPECT_EQ(KTVUIDialog::create(QString::fromLatin1(name), QString()), nullptr) << name;
    // A widget's form name is held to the same limits as a dialog's.
    EXPECT_EQ(KTVUIWidget::create(QStringLiteral("../TestForm"), QString()), nullptr);
    // Created without a parent, so it is a window of its own. The fixture tracks only dialogs,
    // which is why it is deleted by hand below.
    QPointer<KTVUIWidget> widget = KTVUIWidget::create(QStringLiteral("TestForm"), QString());
    ASSERT_FALSE(widget.isNull());
    EXPECT_TRUE(widget->isWindow());
    EXPECT_NE(widget->element(), nullptr);
    delete widget.data();
}

TEST_F(DialogFixture, TextsAreTranslatedByTheirIdsAndFilledFromTheList)
{
    ASSERT_NE(open(QStringLiteral("de")), nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Formulartitel"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("ok"))->text(), QStringLiteral("Drück mich"));

    KTVDictionary values;
    // The value carries an English default, a context and an id. The id selects the German text
    // first and the placeholder is filled afterwards, so "Hello %{name}" shows up as "Hallo Anna".
    values.setValue(QStringLiteral("greeting"), KTVValue::translatable(QStringLiteral("Hello %{name}"),
                                                                        QStringLiteral("TestContext"),
                                                                        QStringLiteral("IDS_TEST_HELLO")));
    values.set(QStringLiteral("name"), QStringLiteral("Anna"));
    values.set(QStringLiteral("command_title"), QStringLiteral("Try again"));
    values.set(QStringLiteral("command_description"), QStringLiteral("Connects once more"));
    // The list refers to the dictionary on the stack and does not copy it: the name changed to Ben
    // further down is seen through the same list. The list must therefore be released before
    // values goes out of scope.
    auto* list = new KTVDictionaryList(QList<KTVDictionaryBase*>{&values});
    dialog->element()->interpolate(list);
    auto* greeting = dialog->findChild<QLabel*>(QStringLiteral("greeting"));
    EXPECT_EQ(greeting->text(), QStringLiteral("Hallo Anna, Anna"));
    auto* command = dialog->findChild<KTVCommandLinkButton*>(QStringLiteral("command"));
    EXPECT_EQ(command->title(), QStringLiteral("Try again"));
    EXPECT_EQ(command->description(), QStringLiteral("Connects once more"));

    // Filled again from the form's template, not from the filled text; a
    // text the program set itself stays.
    values.set(QStringLiteral("name"), QStringLiteral("Ben"));
    // The dictionary still holds "Try again" for this title, so a second filling that ignored the
    // program's change would bring the old text back.
    command->setTitle(QStringLiteral("Set by the program"));
    dialog->element()->interpolate(list);
    EXPECT_EQ(greeting->text(), QStringLiteral("Hallo Ben, Ben"));
    EXPECT_EQ(command->title(), QStringLiteral("Set by the program"));
    list->release();
}

TEST_F(DialogFixture, TabReachesEveryButtonAndSpacePressesItWithTheContext)
{
    ASSERT_NE(open(), nullptr);
    ButtonDelegate delegate;
    KTVUIElement* element = dialog->element();
    element->setDelegate(&delegate);
    // Facility, session and request are null because the context serves only as an identity here:
    // the slots must receive this very pointer.
    auto* context = new KTVPipeFacilityInvocationContext(nullptr, nullptr, nullptr, dialog, nullptr);
    element->setContext(context);
    showActive();

    QSet<QString> reached;
    // Twelve presses for five stops go round the window more than twice, so the starting point
    // does not matter. The set keeps each name once, and a label that took focus would appear as
    // an extra name.
    for (int i = 0; i < 12; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        reached << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, (QSet<QString>{"command", "toggle", "agree", "flat", "ok"}));  // labels take none

    auto* agree = dialog->findChild<QCheckBox*>(QStringLiteral("agree"));
    auto* toggle = dialog->findChild<KTVToggleButton*>(QStringLiteral("toggle"));
    // Spies on the signal for switching on, so it must be connected before the loop presses the
    // button.
    QSignalSpy toggledOn(toggle, &KTVToggleButton::on);
    for (const char* name : {"ok", "flat", "command", "toggle", "agree"}) {
        QWidget* target = dialog->findChild<QWidget*>(QString::fromLatin1(name));
        target->setFocus();
        // keyClick sends the press and the release; a button reports its click on the release.
        QTest::keyClick(target, Qt::Key_Space);
    }
    // One entry per button in the order pressed: no press was lost, delivered twice or sent to a
    // neighbour's slot.
    EXPECT_EQ(delegate.pressed, (QStringList{"ok", "flat", "command", "toggle", "agree"}));
    for (KTVPipeFacilityInvocationContext* c : delegate.contexts) EXPECT_EQ(c, context);
    EXPECT_TRUE(agree->isChecked());
    // A single press switches the toggle on once, and its text changes to the one for the on
    // state.
    EXPECT_EQ(toggledOn.count(), 1);
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide"));
}

TEST_F(DialogFixture, EscapeAndTheCloseBoxAnswerTheCloseSelectionOnce)
{
    // The rows cover the ways a window can close. The last column is the number of respondClosed
    // signals: one when the user closes it, none when Escape is disabled or when the program
    // closes the window itself.
    struct Case {
        const char* how;
        bool escapeEnabled;
        bool programCloses;
        int expectedSignals;
    } cases[] = {
        {"escape", true, false, 1},
        {"close box", true, false, 1},
        {"rootClosed", true, false, 1},
        {"escape switched off", false, false, 0},
        {"program closes", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NE(open(), nullptr);
        KTVUIElement* element = dialog->element();
        auto* context = new KTVPipeFacilityInvocationContext(nullptr, nullptr, nullptr, dialog, nullptr);
        element->setContext(context);
        // The selection that closing without a button answers with; it comes back as the second
        // argument of respondClosed, checked below.
        element->setCloseSelection(2);
        dialog->enableCloseOnEscape(c.escapeEnabled);
        // Connected before the window is shown, so no signal from showing or closing is missed.
        QSignalSpy answers(dialog.data(), &KTVUIDialog::respondClosed);
        QSignalSpy closing(element, &KTVUIElement::closing);
        showActive();
        // Tells the element that the program is closing the window. The close() below then still
        // closes it, but no answer is sent.
        if (c.programCloses) element->setClosing(true);
        const QString how = QString::fromLatin1(c.how);
        // Matches both "escape" and "escape switched off", so the same key press runs with the
        // setting on and off. "program closes" falls through to close().
        if (how.startsWith(QLatin1String("escape")))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == QLatin1String("rootClosed"))
            dialog->rootClosed();
        else
            dialog->close();  // what the window manager's close request does
        // Ends the test on a mismatch, because the arguments of the first signal are read next.
        ASSERT_EQ(answers.count(), c.expectedSignals);
        if (c.expectedSignals) {
            EXPECT_EQ(answers.at(0).at(0).value<KTVPipeFacilityInvocationContext*>(), context);
            EXPECT_EQ(answers.at(0).at(1).toInt(), 2);
        }
        // In this table, the rows with Escape enabled are exactly those whose window closes.
        // closing is emitted once in each, also when the program closes and respondClosed stays
        // silent.
        if (c.escapeEnabled) {
            EXPECT_EQ(closing.count(), 1);
            // Outside exec() deferred deletes wait for an explicit flush.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(dialog.isNull()) << "the window deletes itself";
        } else {
            // An ignored Escape leaves the window open, so it has to be deleted here before the
            // next row opens another.
            EXPECT_TRUE(dialog->isVisible());
            delete dialog.data();
        }
    }
}

TEST_F(DialogFixture, ChildHelpersFollowTheListsSwitches)
{
    ASSERT_NE(open(), nullptr);
    // isVisible() is true for a child only while its window is shown too, so the window must be up
    // before the checks.
    showActive();
    KTVUIElement* element = dialog->element();
    KTVDictionary values;
    values.set(QStringLiteral("on"), QStringLiteral("True"));
    values.set(QStringLiteral("off"), QStringLiteral("False"));
    values.set(QStringLiteral("lower"), QStringLiteral("true"));
    auto* list = new KTVDictionaryList(QList<KTVDictionaryBase*>{&values});
    QWidget* agree = dialog->findChild<QWidget*>(QStringLiteral("agree"));
    // Only the exact text "True" switches on. "False", "true" in lower case and a key that is not
    // in the list all count as off. The "on" row comes first, so "off" has to hide and disable a
    // child that was visible and enabled.
    for (const char* key : {"on", "off", "lower", "missing"}) {
        const bool expected = QLatin1String(key) == QLatin1String("on");
        element->showChildIf(QStringLiteral("agree"), QString::fromLatin1(key), list);
        EXPECT_EQ(agree->isVisible(), expected) << key;
        element->enableChildIf(QStringLiteral("agree"), QString::fromLatin1(key), list);
        EXPECT_EQ(agree->isEnabled(), expected) << key;
    }
    element->hideChild(QStringLiteral("ok"));
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("ok"))->isVisible());
    element->showChild(QStringLiteral("ok"));
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("ok"))->isVisible());
    element->setChildFocus(QStringLiteral("ok"));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("ok"));

    // A text given for a picture is loaded from that path; a missing child
    // is reported; a missing picture loads an empty one.
    QTemporaryDir folder;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString path = folder.filePath(QStringLiteral("dot.png"));
    ASSERT_TRUE(image.save(path));
    auto* greeting = dialog->findChild<QLabel*>(QStringLiteral("greeting"));
    // The path arrives as a string for a property that holds a picture; the 8 by 8 size checked
    // next shows that the file was really loaded.
    EXPECT_TRUE(element->setChildProperty(QStringLiteral("greeting"), "pixmap", path));
    // ReturnByValue selects the overload of pixmap() that returns an object instead of a pointer.
    EXPECT_EQ(greeting->pixmap(Qt::ReturnByValue).size(), QSize(8, 8));
    // The result tells whether the child was found, not whether the picture could be loaded: a
    // missing file still gives true, and the label's earlier picture is replaced by an empty one.
    EXPECT_TRUE(element->setChildProperty(QStringLiteral("greeting"), "pixmap", QStringLiteral(":/images/none.png")));
    EXPECT_TRUE(greeting->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(element->setChildProperty(QStringLiteral("nobody"), "text", QStringLiteral("x")));
    list->release();
}

TEST(LightCheckboxTest, ALongTextWrapsAndAClickOnItToggles)
{
    QWidget window;
    KTVLightStdSSCheckbox box(&window);
    box.setText(QStringLiteral("I have read the statement and I accept that my personal information is used as it "
                               "describes, including its transfer to other countries."));
    // A box without text, asked for the same width, gives the least height to compare with.
    const int oneLine = KTVLightStdSSCheckbox(&window).heightForWidth(300);
    EXPECT_GT(box.heightForWidth(300), 2 * box.fontMetrics().height()) << "the text did not wrap";
    EXPECT_GE(box.heightForWidth(300), oneLine);
    // The preferred width stays below that of the text on a single line, so a layout is not
    // stretched to fit the whole sentence.
    EXPECT_LT(box.sizeHint().width(), box.fontMetrics().horizontalAdvance(box.text()));
    box.resize(300, box.heightForWidth(300));
    // The click lands at 250 of 300 pixels across and 4 above the bottom edge, in the wrapped text
    // area, so this whole area has to take clicks and not just the first line.
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(250, box.height() - 4));
    EXPECT_TRUE(box.isChecked());
    // Space switches the same box back, so mouse and keyboard act on one state.
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_FALSE(box.isChecked());
}

TEST(HyperlinkLabelTest, OnlyWebAndMailAddressesReachTheDesktop)
{
    struct Case {
        const char* link;
        bool openable;
    } cases[] = {
        {"https://privacy.tessarin.invalid/statement", true},
        {"http://tessarin.invalid", true},
        {"mailto:privacy@tessarin.invalid", true},
        {"HTTPS://tessarin.invalid/", true},
        {"file:///etc/passwd", false},
        {"PrivacyPolicy.html", false},
        {"javascript:alert(1)", false},
        {"smb://host/share", false},
        {"https://", false},
        {"mailto:", false},
        {"", false},
    };
    // Handlers are set for the refused schemes as well. A link wrongly let through then shows up
    // in the catcher and does not start a real program.
    UrlCatcher catcher;
    for (const char* scheme : {"http", "https", "mailto", "file", "smb", "javascript"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    KTVHyperlinkLabel label;
    bool online = true;
    // The signal asks its question through a reference, and the connected function writes the
    // answer into it. That works because the call is direct: it has returned before the label
    // reads the value.
    QObject::connect(&label, &KTVHyperlinkLabel::checkInternetConnection, [&](bool& connected) { connected = online; });
    QSignalSpy offline(&label, &KTVHyperlinkLabel::internetNotConnected);
    QStringList expected;
    for (const Case& c : cases) {
        EXPECT_EQ(KTVHyperlinkLabel::isOpenableLink(QString::fromLatin1(c.link)), c.openable) << c.link;
        // Emits the signal that QLabel sends when a link is clicked, so the label's own handling
        // runs without a mouse.
        emit label.linkActivated(QString::fromLatin1(c.link));
        // The comparison uses the form QUrl gives the address, which turns the scheme "HTTPS" into
        // lower case.
        if (c.openable) expected << QUrl(QString::fromLatin1(c.link)).toString();
    }
    // Comparing the whole list also catches a wrong order, a link opened twice and a refused link
    // that got through.
    EXPECT_EQ(catcher.opened, expected);
    EXPECT_EQ(offline.count(), 0);

    online = false;
    // Without a connection an allowed address is handed to internetNotConnected in place of the
    // desktop, so the catcher's list must stay as it was.
    emit label.linkActivated(QStringLiteral("https://tessarin.invalid/"));
    ASSERT_EQ(offline.count(), 1);
    EXPECT_EQ(offline.at(0).at(0).toString(), QStringLiteral("https://tessarin.invalid/"));
    EXPECT_EQ(catcher.opened, expected);
    // URL handlers apply to the whole process, so they are taken back before the catcher goes out
    // of scope.
    for (const char* scheme : {"http", "https", "mailto", "file", "smb", "javascript"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

}  // namespace

#include "ui_test.moc"
