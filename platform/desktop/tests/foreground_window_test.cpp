// The foreground window and its process on an X server of the test's own.
#include "tsplatform/ForegroundWindow.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class ForegroundWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        mXvfb = fork();
        if (mXvfb == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the number and the newline apart, and dies when the
        // pipe is closed before the newline: read up to it.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_EQ(c, '\n') << "Xvfb gave no display number";
        mDisplay = ":" + number;
        mConnection = xcb_connect(mDisplay.c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(mConnection), 0);
        mRoot = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data->root;
    }
    void TearDown() override
    {
        if (mConnection != nullptr) xcb_disconnect(mConnection);
        if (mXvfb > 0) {
            kill(mXvfb, SIGTERM);
            waitpid(mXvfb, nullptr, 0);
        }
    }
    xcb_atom_t Atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(mConnection, xcb_intern_atom(mConnection, 0, strlen(name), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        free(reply);
        return atom;
    }
    xcb_window_t NewWindow(uint32_t pid)
    {
        const xcb_window_t window = xcb_generate_id(mConnection);
        xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, window, mRoot, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid != 0)
            xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                                32, 1, &pid);
        return window;
    }
    // What a window manager does when a window takes the focus.
    void Activate(xcb_window_t window)
    {
        xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, mRoot, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                            32, 1, &window);
        free(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr));
    }

    pid_t mXvfb = -1;
    std::string mDisplay;
    xcb_connection_t* mConnection = nullptr;
    xcb_window_t mRoot = 0;
};

TEST_F(ForegroundWindowTest, TheActiveWindowNamesItsProcess)
{
    tsplatform::ForegroundWindow foreground;
    EXPECT_FALSE(tsplatform::GetForegroundWindow(foreground, mDisplay));  // nothing active yet

    const xcb_window_t first = NewWindow(4242);
    Activate(first);
    ASSERT_TRUE(tsplatform::GetForegroundWindow(foreground, mDisplay));
    EXPECT_EQ(foreground.window, first);
    EXPECT_EQ(foreground.processId, 4242);

    const xcb_window_t second = NewWindow(777);
    Activate(second);
    ASSERT_TRUE(tsplatform::GetForegroundWindow(foreground, mDisplay));
    EXPECT_EQ(foreground.processId, 777);

    Activate(NewWindow(0));  // a window that does not say whose it is
    EXPECT_FALSE(tsplatform::GetForegroundWindow(foreground, mDisplay));
}

TEST(ForegroundWindowWithoutDisplayTest, ThereIsNone)
{
    tsplatform::ForegroundWindow foreground;
    EXPECT_FALSE(tsplatform::GetForegroundWindow(foreground, ":9999"));
    const char* display = getenv("DISPLAY");
    std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    EXPECT_FALSE(tsplatform::GetForegroundWindow(foreground));
    if (display) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
