// The "vorq" facility's dialogs through real ktvsend clients over the pipe,
// worked through their widgets offscreen: the error dialog's buttons and
// switches, the choice dialog, the optional message and its do-not-show
// setting (also in a second server process), the one please-wait window,
// the relay, forms opened by their code, and the keys of every form.
#include "DialogTestSupport.h"
#include "KTVClientCalls.h"
#include "KTVNestedLoopGuard.h"
#include "KTVTranslatorCache.h"
#include "KTVUIElement.h"
#include "KTVVorqQtFacility.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>

namespace {

// Sends requests as separate ktvsend clients to a server living in this test process, so a test
// can look up the window a request opened, work its widgets directly and then compare the bytes
// the client printed. The usual path is request() for the arguments, a Client to send them,
// waitForWindow() to find the dialog by its title, a key press or close(), and last
// client.answer(). The client stays unanswered while its dialog is open, so the window has to be
// ended before the answer is read. Settings written by the server can be read back here through
// QSettings.
class VorqDialogTest : public ::testing::Test {
protected:
    // Builds the client's arguments in a fixed order: server name, dialog code, attributes.
    // Because the name comes first, a test can address another server by replacing just the first
    // element, as the second-process check does with message.mid(1).
    QStringList request(const QString& code, const QStringList& attributes) const
    {
        return QStringList{prefix, QStringLiteral("vorq.") + code} + attributes;
    }
    // Searches the whole widget tree under the window, not just its direct children, and gives
    // null when nothing has that object name.
    QWidget* child(QWidget* window, const char* name) const
    {
        return window->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // Visible inside its window (isVisible would need the window shown).
    bool shown(QWidget* window, const char* name) const
    {
        // A missing widget counts as not shown. An EXPECT_FALSE on the result therefore also
        // passes when the form has no widget of that name, so a renamed widget can go unnoticed
        // there.
        QWidget* w = child(window, name);
        return w && w->isVisibleTo(window);
    }
    void press(QWidget* window, const char* name) const
    {
        QWidget* w = child(window, name);
        // ASSERT_NE leaves only press(), not the calling test. The test goes on after this
        // failure, and what it then reports about the answer is a consequence.
        ASSERT_NE(w, nullptr) << name;
        // A real key event goes through the widget's own key handling, so this also shows that the
        // button can be worked by keyboard, which calling click() would not.
        QTest::keyClick(w, Qt::Key_Space);
    }

    // Members are built in this order and destroyed in reverse, so the folder exists before the
    // server starts and outlives it.
    PipeFolder folder;
    // Must equal the name given to the server below, since it is the first argument of every
    // request built here.
    QString prefix = QStringLiteral("dialogs");
    DialogServer server{"dialogs"};
};

TEST_F(VorqDialogTest, ErrorDialogShowsAsManyButtonsAsItsCountSays)
{
    struct Case {
        const char* count;
        bool one, two, three;
    };
    // The count is held to the three buttons that exist: -5 and 0 show none, 7 shows the same
    // three as 3. For "2" the expected flags are button1 and button2 visible, button3 hidden.
    const Case cases[] = {{"2", true, true, false}, {"-5", false, false, false},
                          {"3", true, true, true},  {"7", true, true, true}, {"0", false, false, false}};
    for (const Case& c : cases) {
        Client client(request(QStringLiteral("ErrorDialog"),
                              {QStringLiteral("selector=ErrorDialogBase"), QStringLiteral("caption=Buttons"),
                               QStringLiteral("button_count=") + c.count}));
        // All cases share one caption, so each turn has to close its window and collect its answer
        // before the next lookup, or the lookup could find the earlier window.
        QWidget* window = waitForWindow(QStringLiteral("Buttons"));
        ASSERT_NE(window, nullptr) << c.count;
        EXPECT_EQ(shown(window, "button1"), c.one) << c.count;
        EXPECT_EQ(shown(window, "button2"), c.two) << c.count;
        EXPECT_EQ(shown(window, "button3"), c.three) << c.count;
        for (const char* name : {"button1", "button2", "button3"}) {
            auto* button = qobject_cast<QAbstractButton*>(child(window, name));
            ASSERT_NE(button, nullptr);
            // Hidden buttons are passed over: the image and the enabled state matter just for
            // those the user can reach.
            if (button->isVisibleTo(window)) {
                EXPECT_FALSE(button->icon().isNull()) << name << " has no pointer image";
                EXPECT_TRUE(button->isEnabled()) << name;
            }
        }
        window->close();
        // Closing the window itself answers 2, whatever the number of buttons, even when there are
        // none.
        EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n")) << c.count;
    }
}

TEST_F(VorqDialogTest, ErrorDialogButtonsAnswerTheirResultAndTheCloseButtonItsOwn)
{
    struct Case {
        QStringList attributes;
        const char* pressed;
        const char* selected;
    };
    // A result may be a name or a number: selectionYes answers 3, selectionNo 4, and 16 is passed
    // through. Names are case-sensitive, so selectionyes is not recognised and a button then
    // answers -1. The close button differs: without a result, or with an unknown one, it answers
    // 2.
    const QList<Case> cases = {
        {{QStringLiteral("button1_result=selectionYes")}, "button1", "3"},
        {{QStringLiteral("button2_result=16")}, "button2", "16"},
        {{QStringLiteral("button3_result=selectionyes")}, "button3", "-1"},
        {{}, "close", "2"},
        {{QStringLiteral("close_result=selectionNo")}, "close", "4"},
        {{QStringLiteral("close_result=unknown")}, "close", "2"},
    };
    for (const Case& c : cases) {
        // The case's attributes are appended to a common base with three buttons, so that
        // whichever button a case names is there to be pressed.
        Client client(request(QStringLiteral("ErrorDialog"),
                              QStringList{QStringLiteral("selector=ErrorDialogBase"), QStringLiteral("caption=Results"),
                                          QStringLiteral("button_count=3")} + c.attributes));
        QWidget* window = waitForWindow(QStringLiteral("Results"));
        ASSERT_NE(window, nullptr);
        press(window, c.pressed);
        EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=") + c.selected + "\n") << c.pressed;
    }
}

TEST_F(VorqDialogTest, ErrorDialogSwitchesShowAndHideItsParts)
{
    struct Case {
        QStringList attributes;
        bool detail, title, close, toggle, row, toggleOn;
    };
    // The columns are the expected visibility of each part, then the toggle's state. The row
    // holding the buttons shows while the close button or the toggle does: with enable_close=False
    // alone it disappears, but with enable_toggle=True added it stays. The toggle's state follows
    // the detail, so it is off only in the case with enable_description=False.
    const QList<Case> cases = {
        {{}, true, true, true, false, true, true},
        {{QStringLiteral("enable_description=False"), QStringLiteral("enable_toggle=True")}, false, true, true, true, true, false},
        {{QStringLiteral("enable_title=False")}, true, false, true, false, true, true},
        {{QStringLiteral("enable_close=False"), QStringLiteral("enable_toggle=True")}, true, true, false, true, true, true},
        {{QStringLiteral("enable_close=False")}, true, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        Client client(request(QStringLiteral("ErrorDialog"),
                              QStringList{QStringLiteral("selector=ErrorDialogBase"), QStringLiteral("caption=Switches"),
                                          QStringLiteral("title=Could not save"), QStringLiteral("detail=The disk is full.")} +
                                  c.attributes));
        QWidget* window = waitForWindow(QStringLiteral("Switches"));
        ASSERT_NE(window, nullptr);
        const std::string what = c.attributes.join(' ').toStdString();
        EXPECT_EQ(shown(window, "detail"), c.detail) << what;
        EXPECT_EQ(shown(window, "formTitle"), c.title) << what;
        EXPECT_EQ(shown(window, "close"), c.close) << what;
        EXPECT_EQ(shown(window, "toggle"), c.toggle) << what;
        EXPECT_EQ(shown(window, "buttonWidget"), c.row) << what;
        // The state is checked in every case, also where the toggle is hidden, so it has to be set
        // from the description switch and not from the toggle's visibility.
        EXPECT_EQ(child(window, "toggle")->property("isOn").toBool(), c.toggleOn) << what;
        // The texts are compared even when their labels are hidden: a switch hides a part without
        // dropping its text, which the toggle relies on to bring the detail back.
        EXPECT_EQ(qobject_cast<QLabel*>(child(window, "formTitle"))->text(), QStringLiteral("Could not save"));
        EXPECT_EQ(qobject_cast<QLabel*>(child(window, "detail"))->text(), QStringLiteral("The disk is full."));
        if (c.toggle) {
            // The toggle shows and hides the detail.
            press(window, "toggle");
            // One press must invert the starting state: the case that starts without the detail
            // now shows it, and the one that starts with it hides it.
            EXPECT_EQ(shown(window, "detail"), !c.detail) << what;
        }
        // Escape goes to the window and must end the dialog in all cases, including those whose
        // close button is hidden, with the same result 2 as closing the window.
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n")) << what;
    }
}

TEST_F(VorqDialogTest, HidingTheDetailsGivesTheirRoomBack)
{
    // The sentence is repeated twelve times so that the detail takes up several lines and its
    // height is easy to tell from the dialog without it.
    const QStringList texts = {QStringLiteral("selector=ErrorDialogBase"), QStringLiteral("enable_toggle=True"),
                               QStringLiteral("title=The file could not be saved."),
                               QStringLiteral("detail=") + QStringLiteral("The disk is full. ").repeated(12)};
    // The height of the same dialog opened without its details.
    int closedHeight = 0;
    {
        Client client(request(QStringLiteral("ErrorDialog"), QStringList{QStringLiteral("caption=Closed"),
                                                                    QStringLiteral("enable_description=False")} +
                                                            texts));
        QWidget* window = waitForWindow(QStringLiteral("Closed"));
        ASSERT_NE(window, nullptr);
        // This height is the yardstick for later: a dialog whose details were hidden by the toggle
        // has to end up exactly as high as one opened without them.
        closedHeight = window->height();
        window->close();
        client.answer();
    }
    Client client(request(QStringLiteral("ErrorDialog"), QStringList{QStringLiteral("caption=Details"),
                                                                    QStringLiteral("enable_description=True")} +
                                                            texts));
    QWidget* window = waitForWindow(QStringLiteral("Details"));
    ASSERT_NE(window, nullptr);
    const int openHeight = window->height();
    // Guards the comparisons that follow. If both heights were nearly equal, a toggle that never
    // resized the window could still pass them.
    EXPECT_GT(openHeight, closedHeight + 30);
    const int width = window->width();
    // A second round catches a window that gets back to size once but gains or loses some height
    // with each further toggle.
    for (int round = 0; round < 2; ++round) {
        press(window, "toggle");
        EXPECT_FALSE(shown(window, "detail"));
        // The detail's visibility changes with the key press, but the window may take its new size
        // later, from the event loop, so the height is polled instead of read once.
        EXPECT_TRUE(spinUntil([&]() { return window->height() == closedHeight; }, 3000))
            << round << ": " << window->height() << " instead of " << closedHeight;
        press(window, "toggle");
        EXPECT_TRUE(shown(window, "detail"));
        EXPECT_TRUE(spinUntil([&]() { return window->height() == openHeight; }, 3000))
            << round << ": " << window->height() << " instead of " << openHeight;
        EXPECT_EQ(window->width(), width);
    }
    window->close();
    EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n"));
}

TEST_F(VorqDialogTest, ErrorDialogWithoutSelectorHasNoDefaults)
{
    // The other error dialog tests name ErrorDialogBase as selector and get a title, a detail and
    // a close button from it without asking. This request leaves the selector out, so none of
    // these parts may appear.
    Client client(request(QStringLiteral("ErrorDialog"), {QStringLiteral("caption=Bare")}));
    QWidget* window = waitForWindow(QStringLiteral("Bare"));
    ASSERT_NE(window, nullptr);
    for (const char* name : {"button1", "button2", "button3", "detail", "formTitle", "buttonWidget"})
        EXPECT_FALSE(shown(window, name)) << name;
    // ReturnByValue selects the overload that returns a pixmap object, which is null when the
    // label has no image. The icon must be empty here just as the other parts are hidden.
    EXPECT_TRUE(qobject_cast<QLabel*>(child(window, "icon"))->pixmap(Qt::ReturnByValue).isNull());
    window->close();
    EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n"));
}

TEST_F(VorqDialogTest, ChoiceDialogEnablesTheButtonsItShows)
{
    // No button_count is sent: the two buttons that are given a title and a result appear, and
    // button3, which is given neither, stays hidden.
    Client client(request(QStringLiteral("ChoiceDialog"),
                          {QStringLiteral("selector=ChoiceDialogBase"), QStringLiteral("caption=Choose"),
                           QStringLiteral("button1_title=Keep"), QStringLiteral("button1_result=selectionYes"),
                           QStringLiteral("button2_title=Discard"), QStringLiteral("button2_result=selectionNo")}));
    QWidget* window = waitForWindow(QStringLiteral("Choose"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(shown(window, "button1"));
    EXPECT_TRUE(shown(window, "button2"));
    EXPECT_FALSE(shown(window, "button3"));
    EXPECT_TRUE(child(window, "button1")->isEnabled());
    EXPECT_TRUE(child(window, "button2")->isEnabled());
    EXPECT_FALSE(shown(window, "detail"));
    EXPECT_EQ(qobject_cast<QAbstractButton*>(child(window, "button2"))->text(), QStringLiteral("Discard"));
    press(window, "button2");
    // button2 was given selectionNo, which answers 4 here as it does in the error dialog.
    EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=4\n"));
}

TEST_F(VorqDialogTest, OptionalMessageSuppressedOnceItsBoxWasChecked)
{
    // The same arguments are used for the first showing, the suppressed repeat and the second
    // process, so all three refer to one show_context and hence to one stored flag.
    const QStringList message = request(QStringLiteral("OptionalMessageDialog"),
                                        {QStringLiteral("selector=OptionalMessageDialogBase"), QStringLiteral("caption=Tip"),
                                         QStringLiteral("title=Drag files here."),
                                         QStringLiteral("enable_do_not_show=True"), QStringLiteral("show_context=drag_tip")});
    {
        Client client(message);
        QWidget* window = waitForWindow(QStringLiteral("Tip"));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(shown(window, "do_not_show"));
        // The check on its own does not end the dialog. OK is what closes it, and the stored flag
        // is looked at after the answer has come.
        press(window, "do_not_show");
        EXPECT_TRUE(qobject_cast<QCheckBox*>(child(window, "do_not_show"))->isChecked());
        press(window, "OK");
        EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=1\n"));
    }
    // The flag is stored under the show_context itself. QSettings objects for the same file share
    // their data within a process, so the server's change is visible here at once.
    EXPECT_TRUE(QSettings(QStringLiteral("Tessarin"), QStringLiteral("KTV")).value(QStringLiteral("drag_tip")).toBool());

    Client again(message);
    // A suppressed message has an answer of its own: selected_button=5 and no RSCD line, which
    // lets a caller tell it from an OK that was really pressed (1, with RSCD=0).
    EXPECT_EQ(again.answer(), QByteArray("status=0\nselected_button=5\n"));
    // The answer alone would not prove that no window was opened, so one that comes late is given
    // time to appear before the lookup that must find nothing.
    spinFor(100);
    EXPECT_EQ(waitForWindow(QStringLiteral("Tip"), 200), nullptr);

    // Another context is not suppressed; without enable_do_not_show the box
    // is hidden and the stored flag does not count.
    for (const QStringList& attributes :
         {QStringList{QStringLiteral("enable_do_not_show=True"), QStringLiteral("show_context=other")},
          QStringList{QStringLiteral("show_context=drag_tip")}}) {
        Client shownAgain(request(QStringLiteral("OptionalMessageDialog"),
                                  QStringList{QStringLiteral("selector=OptionalMessageDialogBase"), QStringLiteral("caption=Tip")} + attributes));
        QWidget* window = waitForWindow(QStringLiteral("Tip"));
        ASSERT_NE(window, nullptr) << attributes.join(' ').toStdString();
        // The list's size tells the cases apart: the one with two attributes includes
        // enable_do_not_show=True and must show the box, the one with a single attribute must not.
        EXPECT_EQ(shown(window, "do_not_show"), attributes.size() == 2);
        press(window, "OK");
        EXPECT_EQ(shownAgain.answer(), QByteArray("status=0\nRSCD=0\nselected_button=1\n"));
    }

    // A second server process reads the same setting.
    QProcess host;
    // The second server starts from this process's environment, with the offscreen platform set
    // explicitly so that it needs no display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(KTV_TEST_KTVHOST), {QStringLiteral("second")});
    ASSERT_TRUE(host.waitForStarted(5000));
    // A started process does not listen on its pipe yet. A throwaway request is repeated until a
    // client succeeds, and only then is the real one sent.
    ASSERT_TRUE(spinUntil([]() { return runKtvsend({QStringLiteral("second"), QStringLiteral("x.y")}).exitCode == 0; }));
    // mid(1) drops the first server's name, and "second" takes its place. The flag was set through
    // the other server, so the answer 5 can only come from the stored setting.
    ClientRun run = runKtvsend(QStringList{QStringLiteral("second")} + message.mid(1));
    EXPECT_EQ(run.out, QByteArray("status=0\nselected_button=5\n"));
    // The host runs until it is stopped. Waiting after the kill lets the process end before the
    // QProcess object is destroyed.
    host.kill();
    host.waitForFinished(5000);
}

TEST_F(VorqDialogTest, OptionalMessageKeysKeepTheirOwnFlagsAndOnlyFileNamesFallBack)
{
    // The show context is a key inside the settings file; only the
    // organization and application, which name the file, must be plain.
    struct Case {
        QStringList attributes;
        QString key;
    };
    // Slashes and dots are kept in a show_context, so backup/reminder and even ".." are stored as
    // given, while a lone "/" leaves no usable key and becomes "global". In the last case the
    // organization and application hold path parts, so the flag must land in the usual settings
    // file under its plain key.
    const QList<Case> cases = {
        {{QStringLiteral("show_context=backup/reminder")}, QStringLiteral("backup/reminder")},
        {{QStringLiteral("show_context=v2..beta")}, QStringLiteral("v2..beta")},
        {{QStringLiteral("show_context=..")}, QStringLiteral("..")},
        {{QStringLiteral("show_context=/")}, QStringLiteral("global")},
        {{QStringLiteral("settings_org=../../escaped"), QStringLiteral("settings_app=a/b"),
          QStringLiteral("show_context=elsewhere")},
         QStringLiteral("elsewhere")},
    };
    // Grows by one key per case, so each turn checks that the new flag was added, that the earlier
    // ones survived and that nothing else was written.
    QStringList keys;
    for (const Case& c : cases) {
        const QStringList message = request(
            QStringLiteral("OptionalMessageDialog"),
            QStringList{QStringLiteral("selector=OptionalMessageDialogBase"), QStringLiteral("caption=Names"),
                        QStringLiteral("enable_do_not_show=True")} +
                c.attributes);
        Client client(message);
        QWidget* window = waitForWindow(QStringLiteral("Names"));
        ASSERT_NE(window, nullptr) << c.key.toStdString();
        press(window, "do_not_show");
        press(window, "OK");
        EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=1\n")) << c.key.toStdString();
        keys << c.key;
        QStringList stored = QSettings(QStringLiteral("Tessarin"), QStringLiteral("KTV")).allKeys();
        // Both lists are sorted because the order in which allKeys() returns its keys has no
        // meaning here.
        stored.sort();
        QStringList expected = keys;
        expected.sort();
        EXPECT_EQ(stored, expected) << c.key.toStdString();
        // Sending the identical request again proves that reading maps the context to the same key
        // as writing did, also for "global" and for the replaced file names.
        EXPECT_EQ(runKtvsend(message).out, QByteArray("status=0\nselected_button=5\n")) << c.key.toStdString();
    }
    // Had ../../escaped been used as a folder name, it would have appeared above the configuration
    // folder. This looks one level up, and the next check two levels up.
    EXPECT_FALSE(QDir(server.configFolder()).exists(QStringLiteral("../escaped")));
    EXPECT_FALSE(QDir(QDir::cleanPath(server.configFolder() + QStringLiteral("/../.."))).exists(QStringLiteral("escaped")));

    // A key's parent is a key of its own: "backup" is still shown.
    Client parent(request(QStringLiteral("OptionalMessageDialog"),
                          {QStringLiteral("selector=OptionalMessageDialogBase"), QStringLiteral("caption=Names"),
                           QStringLiteral("enable_do_not_show=True"), QStringLiteral("show_context=backup")}));
    QWidget* window = waitForWindow(QStringLiteral("Names"));
    ASSERT_NE(window, nullptr);

    // Unchecking removes the flag again.
    press(window, "do_not_show");
    // The first press checks the box and this one clears it again, so OK is pressed with the box
    // unchecked and no flag may remain.
    press(window, "do_not_show");
    press(window, "OK");
    EXPECT_EQ(parent.answer(), QByteArray("status=0\nRSCD=0\nselected_button=1\n"));
    EXPECT_FALSE(QSettings(QStringLiteral("Tessarin"), QStringLiteral("KTV")).contains(QStringLiteral("backup")));
    // Clearing "backup" must not take the keys below it along, although QSettings treats the slash
    // as a group separator.
    EXPECT_TRUE(QSettings(QStringLiteral("Tessarin"), QStringLiteral("KTV")).contains(QStringLiteral("backup/reminder")));
    // QSettings keeps the folder it found first: later tests meet the same file.
    QSettings(QStringLiteral("Tessarin"), QStringLiteral("KTV")).clear();
}

TEST_F(VorqDialogTest, ManyLocalesKeepOneTranslatorPerFile)
{
    // Suppressed messages: each request builds its window in its locale and
    // is answered at once. Only "de" has a translation here.
    QSettings(QStringLiteral("Tessarin"), QStringLiteral("KTV")).setValue(QStringLiteral("quiet"), true);
    auto message = [this](const QString& locale) {
        return request(QStringLiteral("OptionalMessageDialog"),
                       {QStringLiteral("selector=OptionalMessageDialogBase"), QStringLiteral("enable_do_not_show=True"),
                        QStringLiteral("show_context=quiet"), QStringLiteral("locale=") + locale});
    };
    ASSERT_EQ(runKtvsend(message(QStringLiteral("de"))).out, QByteArray("status=0\nselected_button=5\n"));
    // Taken after one German request, so it already counts the translator for "de". All later
    // requests are measured against this number.
    const int held = KTVTranslatorCache::cachedCount();
    EXPECT_GE(held, 1);
    for (int batch = 0; batch < 8; ++batch) {
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < 25; ++i) {
            // Each name is used once: batch * 25 + i runs from 0 to 199. In batch 0, i = 1 gives
            // de_N1 and i = 2 gives zz_N2. The de_ names must share the translator already held
            // for "de", and the zz_ names have none to load, so a cache keyed by the requested
            // locale would grow with both kinds.
            const QString locale = QStringLiteral("%1_N%2").arg(i % 2 ? "de" : "zz").arg(batch * 25 + i);
            clients.push_back(std::make_unique<Client>(message(locale)));
        }
        // Each batch is answered in full before the next one starts, which keeps the number of
        // client processes at 25 at a time.
        for (auto& client : clients) EXPECT_EQ(client->answer(), QByteArray("status=0\nselected_button=5\n"));
    }
    EXPECT_EQ(KTVTranslatorCache::cachedCount(), held);
    QSettings(QStringLiteral("Tessarin"), QStringLiteral("KTV")).clear();
}

TEST_F(VorqDialogTest, PleaseWaitShowsOneWindowThatANotWaitingRequestCloses)
{
    const QStringList waiting = request(QStringLiteral("PleaseWaitDialog"),
                                        {QStringLiteral("waiting=True"), QStringLiteral("locale=en_US")});
    // A waiting request is not answered when its window is closed by another one, so the client
    // gets a timeout to end on its own.
    Client first(QStringList{QStringLiteral("--timeout"), QStringLiteral("3")} + waiting);
    // The please-wait window's title is a single space, so that is what the lookup has to use.
    QWidget* window = waitForWindow(QStringLiteral(" "));
    ASSERT_NE(window, nullptr);
    Client second(QStringList{QStringLiteral("--timeout"), QStringLiteral("3")} + waiting);
    // Gives the second request time to reach the server. Counting at once could find a single
    // window merely because the second had not been handled yet.
    spinFor(300);
    // Windows are counted by their waitMessage child, since a blank title says little about which
    // dialog it belongs to.
    int pleaseWait = 0;
    for (QWidget* w : visibleWindows())
        if (w->findChild<QWidget*>(QStringLiteral("waitMessage"))) ++pleaseWait;
    EXPECT_EQ(pleaseWait, 1);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    auto* animation = qobject_cast<QLabel*>(child(window, "waitIcon"));
    ASSERT_NE(animation, nullptr);
    EXPECT_NE(animation->movie(), nullptr);
    // Escape is off unless asked for.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());

    // QPointer turns null when the widget is destroyed, so the wait further down checks that the
    // window is deleted and not just hidden.
    QPointer<QWidget> watched = window;
    // The request that ends the waiting is itself answered at once, with a bare status and no
    // selected_button, as it opens no dialog.
    ClientRun done = runKtvsend(request(QStringLiteral("PleaseWaitDialog"), {QStringLiteral("waiting=False")}), 5000);
    EXPECT_EQ(done.out, QByteArray("status=0\n"));
    EXPECT_TRUE(spinUntil([&]() { return watched.isNull(); }, 3000));
    // The waiting requests get no answer of their own.
    first.answer(6000);
    second.answer(6000);
    // Both clients ran into their timeout, which shows as exit code 3. answer() comes first
    // because the exit code is settled only when the process has ended.
    EXPECT_EQ(first.exitCode(), 3);
    EXPECT_EQ(second.exitCode(), 3);
}

TEST_F(VorqDialogTest, PleaseWaitWithEscapeSwitchedOnAnswersItsRequestWithTheClose)
{
    // With enable_esckey_close the window can be ended by the user, and then the waiting request
    // does get an answer: the usual close result 2.
    Client client(request(QStringLiteral("PleaseWaitDialog"), {QStringLiteral("waiting=True"), QStringLiteral("locale=en_US"),
                                                               QStringLiteral("enable_esckey_close=True")}));
    QWidget* window = waitForWindow(QStringLiteral(" "));
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n"));
    // A new waiting request opens a new window.
    Client next(request(QStringLiteral("PleaseWaitDialog"), {QStringLiteral("waiting=True"), QStringLiteral("locale=en_US")}));
    // Shows that closing by Escape leaves no trace of the old window behind: had the server still
    // counted it as open, no new one would appear.
    EXPECT_NE(waitForWindow(QStringLiteral(" ")), nullptr);
    // A request without the waiting attribute is answered just as one with waiting=False.
    EXPECT_EQ(runKtvsend(request(QStringLiteral("PleaseWaitDialog"), {})).out, QByteArray("status=0\n"));
}

TEST_F(VorqDialogTest, PleaseWaitWithoutLocaleFails)
{
    EXPECT_EQ(runKtvsend(request(QStringLiteral("PleaseWaitDialog"), {QStringLiteral("waiting=True")})).out,
              QByteArray("status=1\n"));
}

TEST_F(VorqDialogTest, TestInternalRelaysAMessageBoxAndReturnsItsAnswer)
{
    Client client(request(QStringLiteral("TestInternal"),
                          {QStringLiteral("target=ktv.MessageBox"), QStringLiteral("caption=Relayed"),
                           QStringLiteral("title=Hello"), QStringLiteral("button_0=OK")}));
    // The relay waits in an event loop of its own; the button is pressed
    // from a step, as a user's key would reach it.
    Script script;
    // A step that returns false is tried again, so this one repeats until the relayed box exists,
    // then presses its OK and returns true to finish.
    script.then([&]() {
        QWidget* window = windowTitled(QStringLiteral("Relayed"));
        if (!window) return false;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(window) && b->text() == QLatin1String("OK")) QTest::keyClick(b, Qt::Key_Space);
        return true;
    });
    ASSERT_TRUE(script.run());
    const QByteArray answer = client.answer();
    // The parts are looked for one by one because the order of the lines after the status is not
    // part of what is tested. The newlines around selected_button=1 make it match a whole line, so
    // a value such as 10 would not pass.
    EXPECT_TRUE(answer.startsWith("status=0\n")) << answer.constData();
    EXPECT_TRUE(answer.contains("\nselected_button=1\n")) << answer.constData();
    EXPECT_TRUE(answer.contains("\nRSCD=0\n")) << answer.constData();
    EXPECT_TRUE(answer.contains("\nbutton_index=0")) << answer.constData();

    // Without a target there is nothing to relay, and a relay aimed at itself must not nest into
    // itself. Both are answered at once with a bare status 0.
    EXPECT_EQ(runKtvsend(request(QStringLiteral("TestInternal"), {})).out, QByteArray("status=0\n"));
    EXPECT_EQ(runKtvsend(request(QStringLiteral("TestInternal"), {QStringLiteral("target=vorq.TestInternal")})).out,
              QByteArray("status=0\n"));
}

TEST_F(VorqDialogTest, RelaysAndInProcessSendsShareOneNestingDepth)
{
    // Relays from clients take all levels but one, an in-process call the
    // last; beyond it a relay answers status 1 and an in-process call
    // returns 0, both at once and without a window.
    const int depth = KTVNestedLoopGuard::kMaxDepth;
    // These variables are declared before the script because its steps hold references to them and
    // run later, inside script.run().
    std::vector<std::unique_ptr<Client>> relays;
    std::unique_ptr<Client> tooDeep;
    // -1 means that the call has not returned yet. The expected results are 0 and 2, so the steps
    // can wait for a value of at least 0.
    int inner = -1, beyond = -1;
    bool beyondShown = false;
    Script script;
    // Leaves one level free for the in-process call. With a limit of 4, for example, Relay 0 to
    // Relay 2 would be opened and the call would be the fourth level.
    for (int i = 0; i < depth - 1; ++i) {
        script.then([&, i]() {
            relays.push_back(std::make_unique<Client>(request(
                QStringLiteral("TestInternal"),
                {QStringLiteral("target=vorq.ErrorDialog"), QStringLiteral("caption=Relay %1").arg(i)})));
            return true;
        });
        // The next relay is sent only after this window is up, which fixes the nesting: Relay 0 is
        // the outermost and the highest number the innermost.
        script.then([i]() { return windowTitled(QStringLiteral("Relay %1").arg(i)) != nullptr; });
    }
    // The calls block in event loops of their own: started from the event
    // loop, so that the steps go on inside them.
    script.then([&]() {
        QTimer::singleShot(0, [&]() {
            inner = ktvMessageBox(QStringLiteral("Inner"), QStringLiteral("Call"), 3, QStringLiteral("OK"), 7,
                                  QString(), 0, QString(), 0, QString(), 0);
        });
        return true;
    });
    script.then([]() { return windowTitled(QStringLiteral("Call")) != nullptr; });
    script.then([&]() {
        // All levels are now in use, so the two attempts that follow are the first beyond the
        // limit.
        EXPECT_EQ(KTVNestedLoopGuard::depth(), depth);
        tooDeep = std::make_unique<Client>(
            request(QStringLiteral("TestInternal"), {QStringLiteral("target=vorq.ErrorDialog")}));
        QTimer::singleShot(0, [&]() {
            beyond = ktvMessageBox(QStringLiteral("Beyond"), QStringLiteral("Beyond"), 3, QStringLiteral("OK"), 7,
                                   QString(), 0, QString(), 0, QString(), 0);
            // Read directly after the refused call returns, so a window that the call had opened
            // and left behind would be noticed.
            beyondShown = windowTitled(QStringLiteral("Beyond")) != nullptr;
        });
        return true;
    });
    // Both refusals must arrive while every permitted dialog is still open, which shows that they
    // do not wait for a level to become free.
    script.then([&]() { return !tooDeep->running() && beyond >= 0; });
    // Inner levels end first; each is answered with its window's close.
    script.then([]() {
        windowTitled(QStringLiteral("Call"))->close();
        return true;
    });
    // The in-process call has to return before a relay's window is closed, because its event loop
    // runs inside theirs.
    script.then([&]() { return inner >= 0; });
    // Closes from Relay depth - 2 down to Relay 0. An outer loop cannot return while an inner one
    // is running, so in the opposite order the wait for a client's end would get stuck.
    for (int i = depth - 2; i >= 0; --i) {
        script.then([i]() {
            windowTitled(QStringLiteral("Relay %1").arg(i))->close();
            return true;
        });
        // i is captured by value because the steps run after this loop is over, while relays is
        // reached by reference.
        script.then([&, i]() { return !relays[i]->running(); });
    }
    ASSERT_TRUE(script.run(60000)) << "stopped at step " << script.reached();
    EXPECT_EQ(tooDeep->answer(), QByteArray("status=1\n"));
    EXPECT_EQ(beyond, 0);
    EXPECT_FALSE(beyondShown);
    // Closing the box answers 2, not the 7 that was assigned to its OK button.
    EXPECT_EQ(inner, 2);
    for (int i = 0; i < depth - 1; ++i)
        EXPECT_EQ(relays[i]->answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n")) << i;
    // Each level, whether relay or in-process call, must have been released, or later tests would
    // start with fewer levels available.
    EXPECT_EQ(KTVNestedLoopGuard::depth(), 0);
}

TEST_F(VorqDialogTest, OtherCodesOpenTheirFormOrFail)
{
    EXPECT_EQ(runKtvsend(request(QStringLiteral("NoSuchForm"), {})).out, QByteArray("status=1\n"));
    // vorq_HelpDialog is a valid code, as the cases below show, but the same form reached by a
    // path must be refused: the code is a name, not a file path.
    EXPECT_EQ(runKtvsend(request(QStringLiteral("../forms/vorq_HelpDialog"), {})).out, QByteArray("status=1\n"));

    // A form opened by its code answers when it closes: status 1 when it
    // closes without a result, else the result of the button that closed it.
    struct Case {
        const char* form;
        std::function<void(QWidget*)> close;
        QByteArray answer;
    };
    // The help form is closed in three ways, by its button, by Escape and by the window itself,
    // and answers status 1 each time as none of them carries a result. Escape goes to the widget
    // with the focus, where a user's key would arrive, or to the window if there is none. OK in
    // the optional message does carry a result, 1.
    const QList<Case> cases = {
        {"vorq_HelpDialog", [this](QWidget* w) { press(w, "closeDialog"); }, "status=1\n"},
        {"vorq_HelpDialog", [](QWidget* w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape); },
         "status=1\n"},
        {"vorq_HelpDialog", [](QWidget* w) { w->close(); }, "status=1\n"},
        {"vorq_OptionalMessageDialog", [this](QWidget* w) { press(w, "OK"); }, "status=0\nRSCD=0\nselected_button=1\n"},
    };
    for (const Case& c : cases) {
        Client client(request(QString::fromLatin1(c.form),
                              {QStringLiteral("caption=Help"), QStringLiteral("detail=Press F1 for help.")}));
        // The window of a form opened by its code keeps the form's title.
        QWidget* window = nullptr;
        // The request's caption cannot be relied on as the title here, so the window is found by
        // the object name of the form's top widget.
        spinUntil([&]() {
            for (QWidget* w : visibleWindows())
                if (w->objectName() == QLatin1String("LightThemeForm")) window = w;
            return window != nullptr;
        });
        ASSERT_NE(window, nullptr) << c.form;
        // The text is checked only in forms that have a viewer. The others run through the same
        // loop without this check.
        if (auto* viewer = qobject_cast<QTextBrowser*>(child(window, "viewer"))) {
            EXPECT_TRUE(viewer->toPlainText().contains(QStringLiteral("Press F1")));
        }
        QPointer<QWidget> watched = window;
        c.close(window);
        EXPECT_EQ(client.answer(), c.answer) << c.form;
        // After the answer the window may be deleted already or only hidden, and either is
        // accepted.
        EXPECT_TRUE(watched.isNull() || !watched->isVisible()) << c.form;
        // Removes a window that was merely hidden, so that it does not linger into the next case.
        // If it is gone already the pointer is null, and deleting null does nothing.
        delete watched.data();
    }
}

TEST_F(VorqDialogTest, FormsOpenedByTheirCodeTakeTheRequestsLocale)
{
    // The empty locale must give the form's own English text and "de" the German one. Both run
    // against the same server, so the locale has to be applied per request.
    for (const char* locale : {"", "de"}) {
        Client client(QStringList{QStringLiteral("--timeout"), QStringLiteral("2")} +
                      request(QStringLiteral("vorq_HelpDialog"),
                              {QStringLiteral("caption=Help"), QStringLiteral("locale=") + QLatin1String(locale)}));
        QWidget* window = waitForWindow(QStringLiteral("Help"));
        ASSERT_NE(window, nullptr) << locale;
        // *locale is the first character, which is zero for the empty string, so that case expects
        // "Close" and "de" expects the translated text.
        EXPECT_EQ(qobject_cast<QAbstractButton*>(child(window, "closeDialog"))->text(),
                  QString::fromUtf8(*locale ? "Schließen" : "Close"));
        QPointer<QWidget> watched = window;
        press(window, "closeDialog");
        // Waits for the window to be destroyed, so the German turn cannot find the English window,
        // which has the same title.
        EXPECT_TRUE(spinUntil([&]() { return watched.isNull(); }, 3000)) << locale;
        // Only waits for the client to end. The answer of this form is covered by the test above,
        // so it is not compared.
        client.answer(5000);
    }
}

TEST_F(VorqDialogTest, EveryButtonTakesTabAndSpaceAndLabelsTakeNoFocus)
{
    struct Case {
        QString code;
        QStringList attributes;
    };
    const QList<Case> cases = {
        {QStringLiteral("ErrorDialog"), {QStringLiteral("selector=ErrorDialogBase"), QStringLiteral("button_count=3"),
                                         QStringLiteral("enable_toggle=True")}},
        {QStringLiteral("OptionalMessageDialog"), {QStringLiteral("enable_do_not_show=True")}},
        {QStringLiteral("PrivacyPolicyDialog"), {QStringLiteral("locale=en_US")}},
    };
    for (const Case& c : cases) {
        // caption and license_name are both set to Keys so that one title lookup serves all three
        // dialogs, whichever of the two a dialog takes its title from.
        Client client(request(c.code, QStringList{QStringLiteral("caption=Keys"), QStringLiteral("license_name=Keys")} +
                                          c.attributes));
        QWidget* window = waitForWindow(QStringLiteral("Keys"));
        ASSERT_NE(window, nullptr) << c.code.toStdString();
        QStringList focusable;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(w)) {
                // This covers hidden buttons too, as a button that a switch or an attribute can
                // bring up later must be reachable by then.
                EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
            } else if (qobject_cast<QLabel*>(w) && !w->inherits("KTVFlatButton")) {
                // A label that took the focus would be a Tab stop where no key does anything.
                // KTVFlatButton is left out of this rule, although it may also be a QLabel.
                EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
            }
            // Collects the visible Tab stops in the order of the widget tree, which is not
            // necessarily the order in which Tab visits them.
            if (w->isVisibleTo(window) && (w->focusPolicy() & Qt::TabFocus)) focusable << w->objectName();
        }
        if (c.code == QLatin1String("OptionalMessageDialog")) {
            // An exact comparison, so any further widget that starts to take Tab in this dialog
            // makes the test fail.
            EXPECT_EQ(focusable, (QStringList{QStringLiteral("do_not_show"), QStringLiteral("OK")}));
        }
        window->close();
        EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n")) << c.code.toStdString();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is created, so the variable has to
    // be set before any test can create one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // The result is nonzero when a test failed, which is how a test runner learns of it from the
    // exit code.
    return RUN_ALL_TESTS();
}
