// The sign-in window raises itself over the asking program's window, and
// only while that program owns the foreground window. Under an X server of
// the test's own (the test main starts Xvfb), with no window manager: the
// test sets _NET_ACTIVE_WINDOW itself, as a window manager would.
#include "SignInTestSupport.h"

#include "FakeWindows.h"
#include "VorqBzDialog.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>

#include <cstdlib>

using namespace signintest;

namespace {

class BringToFrontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the test's own Xvfb";
        ASSERT_TRUE(mWindows.Connect(nullptr));
        mConnection = mWindows.Connection();
        mRoot = mWindows.Root();
    }

    // A mapped window that another program (pid) owns, on top of the others.
    xcb_window_t ProgramWindow(uint32_t pid)
    {
        const xcb_window_t window = mWindows.NewWindow(pid, 600, 500);
        xcb_map_window(mConnection, window);
        Raise(window);
        return window;
    }
    void SetPid(xcb_window_t window, uint32_t pid) { mWindows.SetPid(window, pid); }
    void Activate(xcb_window_t window) { mWindows.Activate(window); }
    void Raise(xcb_window_t window)
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(mConnection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        mWindows.Sync();
    }
    // True when 'upper' lies above 'lower' in the root's stacking order.
    bool Above(xcb_window_t upper, xcb_window_t lower)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(mConnection, xcb_query_tree(mConnection, mRoot), nullptr);
        if (tree == nullptr) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);  // bottom to top
        int upperAt = -1, lowerAt = -1;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == upper) upperAt = i;
            if (children[i] == lower) lowerAt = i;
        }
        free(tree);
        return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
    }

    desktoptest::FakeWindows mWindows;
    xcb_connection_t* mConnection = nullptr;
    xcb_window_t mRoot = 0;
};

TEST_F(BringToFrontTest, TheWindowRisesOnlyWhileTheAskingProgramIsInFront)
{
    VorqBzDialog window;
    window.setParentPID(4242);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto dialog = static_cast<xcb_window_t>(window.winId());

    const xcb_window_t program = ProgramWindow(4343);
    Activate(program);
    window.startBringToFrontTimer();
    ASSERT_TRUE(window.hasBringToFrontTimer());
    // Another program is in front: the window stays where it is.
    EXPECT_FALSE(WaitFor([&]() { return Above(dialog, program); }, 500));

    SetPid(program, 4242);
    // Generous: the timer fires every 100 ms, but a loaded machine may be slow.
    EXPECT_TRUE(WaitFor([&]() { return Above(dialog, program); }, 20000));

    // Once closed it no longer comes forward.
    window.close();
    Raise(program);
    EXPECT_FALSE(WaitFor([&]() { return Above(dialog, program); }, 500));
}

}  // namespace
