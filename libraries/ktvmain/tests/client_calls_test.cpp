// The exported in-process calls against the facilities of this process:
// the chosen button comes back, 5 for a suppressed message, 0 when no
// dialog could be built; the extra dictionary overrides the arguments.
#include "DialogTestSupport.h"
#include "KTVClientCalls.h"
#include "KTVDictionary.h"
#include "KTVPipeConduit.h"
#include "KTVVorqQtFacility.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace {

class ClientCallsTest : public ::testing::Test {
protected:
    // The call blocks in its own event loop; the user's key comes from a
    // step of the script.
    // 'inspect' sees the window and the button before the press.
    void pressWhenShown(const QString& title, const QString& button,
                        std::function<void(QWidget*, QWidget*)> inspect = nullptr)
    {
        script = std::make_unique<Script>();
        script->then([=]() {
            QWidget* window = windowTitled(title);
            if (!window) return false;
            QWidget* target = window->findChild<QWidget*>(button);
            if (!target) {  // a message box button is found by its text
                for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
                    if (b->isVisibleTo(window) && b->text() == button) target = b;
            }
            if (!target) return false;
            if (inspect) inspect(window, target);
            QTest::keyClick(target, Qt::Key_Space);
            return true;
        });
        script->start();
    }

    DialogServer server{"", false};
    std::unique_ptr<Script> script;
};

TEST_F(ClientCallsTest, MessageBoxReturnsTheResultOfItsOnlyButton)
{
    pressWhenShown(QStringLiteral("Calls"), QStringLiteral("Fine"));
    EXPECT_EQ(ktvMessageBox(QStringLiteral("Saved."), QStringLiteral("Calls"), 3, QStringLiteral("Fine"), 7, QString(),
                            0, QString(), 0, QString(), 0),
              7);
    EXPECT_TRUE(script->done());
}

TEST_F(ClientCallsTest, ErrorDialogTakesItsIconFromTheSelectorAndTheExtraKeysOverTheArguments)
{
    KTVDictionary extra(nullptr);
    extra.set(QStringLiteral("button_count"), QStringLiteral("1"));
    extra.set(QStringLiteral("button1_title"), QStringLiteral("Retry"));
    extra.set(QStringLiteral("button1_result"), QStringLiteral("selectionTryAgain"));
    extra.set(QStringLiteral("detail"), QStringLiteral("From the extra keys."));
    QString detail;
    bool icon = false;
    pressWhenShown(QStringLiteral("Calls"), QStringLiteral("button1"), [&](QWidget* window, QWidget*) {
        detail = window->findChild<QLabel*>(QStringLiteral("detail"))->text();
        icon = !window->findChild<QLabel*>(QStringLiteral("icon"))->pixmap(Qt::ReturnByValue).isNull();
    });
    EXPECT_EQ(ktvErrorDialog(QStringLiteral("Failed"), QStringLiteral("Calls"), QStringLiteral("From the argument."), 0,
                             QStringLiteral("ErrorDialogBase"), QStringLiteral("en_US"), &extra),
              16);
    EXPECT_EQ(detail, QStringLiteral("From the extra keys."));
    EXPECT_TRUE(icon) << "icon 0 sends none, so the selector's applies";
}

TEST_F(ClientCallsTest, VorqErrorDialogFillsTheSelectorsPlaceholders)
{
    KTVDictionary extra(nullptr);
    extra.set(QStringLiteral("caption"), QStringLiteral("Calls"));
    extra.set(QStringLiteral("detail"), QStringLiteral("%{license_name}: %{message} (%{error_code}, %{num_days} days)"));
    QString detail;
    pressWhenShown(QStringLiteral("Calls"), QStringLiteral("close"), [&](QWidget* window, QWidget*) {
        detail = window->findChild<QLabel*>(QStringLiteral("detail"))->text();
    });
    EXPECT_EQ(vorqErrorDialog(QStringLiteral("ErrorDialogBase"), QStringLiteral("Acme Writer"), 5, QStringLiteral("E42"),
                              QStringLiteral("Trial ends"), QStringLiteral("en_US"), &extra),
              2);
    EXPECT_EQ(detail, QStringLiteral("Acme Writer: Trial ends (E42, 5 days)"));
}

TEST_F(ClientCallsTest, ChoiceDialogButtonsCanBePressed)
{
    KTVDictionary extra(nullptr);
    extra.set(QStringLiteral("caption"), QStringLiteral("Calls"));
    extra.set(QStringLiteral("button2_title"), QStringLiteral("Buy now"));
    extra.set(QStringLiteral("button2_result"), QStringLiteral("selectionYes"));
    bool enabled = false;
    pressWhenShown(QStringLiteral("Calls"), QStringLiteral("button2"),
                   [&](QWidget*, QWidget* button) { enabled = button->isEnabled(); });
    EXPECT_EQ(vorqChoiceDialog(QStringLiteral("ChoiceDialogBase"), QStringLiteral("Acme Writer"), QStringLiteral("E1"),
                               QStringLiteral("Choose"), QStringLiteral("en_US"), &extra),
              3);
    EXPECT_TRUE(enabled);
}

TEST_F(ClientCallsTest, OptionalMessageSuppressedReturnsFiveWithoutAWindow)
{
    KTVDictionary extra(nullptr);
    extra.set(QStringLiteral("caption"), QStringLiteral("Calls"));
    extra.set(QStringLiteral("enable_do_not_show"), QStringLiteral("True"));
    // The extra "selector" replaces the argument's, which names none.
    extra.set(QStringLiteral("selector"), QStringLiteral("OptionalMessageDialogBase"));
    script = std::make_unique<Script>();
    script->then([]() {
        QWidget* window = windowTitled(QStringLiteral("Calls"));
        if (!window) return false;
        QTest::keyClick(window->findChild<QWidget*>(QStringLiteral("do_not_show")), Qt::Key_Space);
        QTest::keyClick(window->findChild<QWidget*>(QStringLiteral("OK")), Qt::Key_Space);
        return true;
    });
    script->start();
    EXPECT_EQ(vorqOptionalMessageDialog(QStringLiteral("NoSuchSelector"), QStringLiteral("tip"), QStringLiteral("en_US"),
                                        &extra),
              1);
    EXPECT_EQ(vorqOptionalMessageDialog(QStringLiteral("NoSuchSelector"), QStringLiteral("tip"), QStringLiteral("en_US"),
                                        &extra),
              5);
    EXPECT_TRUE(visibleWindows().isEmpty());
}

TEST_F(ClientCallsTest, ADialogThatIsNotBuiltReturnsZero)
{
    // A handler that builds nothing answers status 1 without a selection;
    // with the facility gone every request is answered that way.
    KTVPipeConduit::unregisterFacility(QStringLiteral("vorq"));
    EXPECT_EQ(vorqErrorDialog(QStringLiteral("ErrorDialogBase"), QStringLiteral("Acme"), 1, QStringLiteral("E"),
                              QStringLiteral("m"), QStringLiteral("en_US")),
              0);
    KTVPipeConduit::registerFacility(server.application()->vorqFacility(), QString());
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
