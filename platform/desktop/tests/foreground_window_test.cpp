// The foreground window and its process on an X server of the test's own.
#include "tsplatform/ForegroundWindow.h"

#include "FakeWindows.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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
        ASSERT_TRUE(mWindows.Connect(mDisplay.c_str()));
    }
    void TearDown() override
    {
        mWindows.Disconnect();
        if (mXvfb > 0) {
            kill(mXvfb, SIGTERM);
            waitpid(mXvfb, nullptr, 0);
        }
    }
    xcb_window_t NewWindow(uint32_t pid) { return mWindows.NewWindow(pid); }
    void Activate(xcb_window_t window) { mWindows.Activate(window); }

    pid_t mXvfb = -1;
    std::string mDisplay;
    desktoptest::FakeWindows mWindows;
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
