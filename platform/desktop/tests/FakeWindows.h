#pragma once

// Windows that tests make on an X server to stand for other programs'
// windows, and the part of a window manager those tests need: no window
// manager runs there, so the tests set _NET_ACTIVE_WINDOW themselves.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace desktoptest {

class FakeWindows
{
public:
    FakeWindows() = default;
    FakeWindows(const FakeWindows&) = delete;
    FakeWindows& operator=(const FakeWindows&) = delete;
    ~FakeWindows() { Disconnect(); }

    // Connects to 'display' (null: $DISPLAY); false when that fails.
    bool Connect(const char* display)
    {
        Disconnect();
        mConnection = xcb_connect(display, nullptr);
        if (xcb_connection_has_error(mConnection) != 0) return false;
        mRoot = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data->root;
        return true;
    }
    void Disconnect()
    {
        if (mConnection != nullptr) xcb_disconnect(mConnection);
        mConnection = nullptr;
    }
    xcb_connection_t* Connection() const { return mConnection; }
    xcb_window_t Root() const { return mRoot; }

    xcb_atom_t Atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            mConnection, xcb_intern_atom(mConnection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        free(reply);
        return atom;
    }
    // An unmapped top-level window that program 'pid' owns (0: a window
    // that does not say whose it is).
    xcb_window_t NewWindow(uint32_t pid, uint16_t width = 10, uint16_t height = 10)
    {
        const xcb_window_t window = xcb_generate_id(mConnection);
        xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, window, mRoot, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid != 0) SetPid(window, pid);
        return window;
    }
    void SetPid(xcb_window_t window, uint32_t pid)
    {
        xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                            1, &pid);
        Sync();
    }
    // What a window manager does when a window takes the focus.
    void Activate(xcb_window_t window)
    {
        xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, mRoot, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                            32, 1, &window);
        Sync();
    }
    // Returns once the server has handled every request sent so far.
    void Sync() { free(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr)); }

private:
    xcb_connection_t* mConnection = nullptr;
    xcb_window_t mRoot = 0;
};

}  // namespace desktoptest
