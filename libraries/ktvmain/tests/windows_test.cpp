// The dialogs on a real X display without a window manager (Xvfb), as a
// person sees them: each window takes the keyboard focus when it appears,
// one of its buttons has it, and that button is drawn differently from the
// same button without the focus.
#include "DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool gHaveDisplay = false;

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gHaveDisplay) GTEST_SKIP() << "Xvfb is not installed";
    }
    PipeFolder folder;
    std::unique_ptr<DialogServer> server = gHaveDisplay ? std::make_unique<DialogServer>("windows") : nullptr;
};

TEST_F(WindowsTest, EveryDialogTakesTheFocusAndShowsItOnAButton)
{
    struct Case {
        const char* request;
        QStringList attributes;
        const char* focus;  // the widget that has the focus when the window shows
    };
    const QList<Case> cases = {
        {"ktv.MessageBox", {QStringLiteral("title=Save the changes?"), QStringLiteral("button_0=Save"),
                            QStringLiteral("button_1=Cancel")}, "button0"},
        {"vorq.ErrorDialog", {QStringLiteral("selector=ErrorDialogBase"), QStringLiteral("title=Not saved."),
                              QStringLiteral("detail=The disk is full."), QStringLiteral("enable_toggle=True")},
         "toggle"},
        {"vorq.ErrorDialog", {QStringLiteral("selector=ErrorDialogBase"), QStringLiteral("title=Not saved.")}, "close"},
        {"vorq.ChoiceDialog", {QStringLiteral("selector=ChoiceDialogBase"), QStringLiteral("title=Trial ends."),
                               QStringLiteral("button1_title=Buy now"), QStringLiteral("button2_title=Later")},
         "button1"},
        {"vorq.OptionalMessageDialog", {QStringLiteral("selector=OptionalMessageDialogBase"),
                                        QStringLiteral("title=Drag files here."),
                                        QStringLiteral("enable_do_not_show=True")},
         "OK"},
        {"vorq.PrivacyPolicyDialog", {QStringLiteral("license_name=Seen")}, "agreeCheckbox"},
        {"vorq.vorq_HelpDialog", {QStringLiteral("detail=Press F1 for help.")}, "closeDialog"},
    };
    for (const char* locale : {"en_US", "de"}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.request) + " " + locale;
            Client client(QStringList{QStringLiteral("windows"), QString::fromLatin1(c.request),
                                      QStringLiteral("caption=Seen"), QStringLiteral("locale=") + locale} +
                          c.attributes);
            QWidget* window = waitForWindow(QStringLiteral("Seen"));
            ASSERT_NE(window, nullptr) << what;
            QWidget* focus = nullptr;
            spinUntil([&]() {
                focus = QApplication::focusWidget();
                return window->isActiveWindow() && focus && window->isAncestorOf(focus);
            }, 5000);
            ASSERT_TRUE(window->isActiveWindow()) << what;
            ASSERT_NE(focus, nullptr) << what;
            EXPECT_EQ(focus->objectName().toStdString(), c.focus) << what;
            EXPECT_TRUE(qobject_cast<QAbstractButton*>(focus)) << what;
            // Each control that Tab reaches is drawn differently with the
            // focus and without it: a person can tell which one has it.
            for (int step = 0; step < 12; ++step) {
                QWidget* current = QApplication::focusWidget();
                ASSERT_NE(current, nullptr) << what;
                if (step > 0 && current == focus) break;
                if (qobject_cast<QAbstractButton*>(current) || current->inherits("KTVFlatButton")) {
                    const QImage focused = current->grab().toImage();
                    current->clearFocus();
                    const QImage unfocused = current->grab().toImage();
                    current->setFocus(Qt::TabFocusReason);
                    EXPECT_TRUE(focused != unfocused)
                        << what << ": the focus does not show on " << current->objectName().toStdString();
                    // A plain button's ring is its one frame: the band between
                    // the ring and the text is one colour, also after Tab has
                    // moved the focus (no focus frame of the style's own inside).
                    if (qstrcmp(current->metaObject()->className(), "QPushButton") == 0) {
                        const int y = 7;  // below the ring, above the text
                        int others = 0;
                        for (int x = 4; x < focused.width() - 4; ++x)
                            others += focused.pixel(x, y) != focused.pixel(4, y) ? 1 : 0;
                        EXPECT_EQ(others, 0)
                            << what << ": a second frame inside the ring of " << current->objectName().toStdString();
                    }
                }
                QTest::keyClick(current, Qt::Key_Tab);
            }
            QTest::keyClick(window, Qt::Key_Escape);
            const QByteArray answer = client.answer();
            EXPECT_TRUE(answer.startsWith("status=")) << what;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A display of this run: Xvfb picks a free number and writes it down.
    int fds[2];
    pid_t xvfb = -1;
    if (::pipe(fds) == 0) {
        xvfb = ::fork();
        if (xvfb == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (c == '\n' && !number.empty()) {
            ::setenv("DISPLAY", (":" + number).c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            gHaveDisplay = true;
        }
    }
    const int result = RUN_ALL_TESTS();
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    return result;
}
