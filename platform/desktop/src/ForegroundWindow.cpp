/*
 * Asks the X server which window is active and then which process id that window carries, over one
 * connection that is kept between calls and guarded by a lock. Each value takes two round trips,
 * one for the property's atom and one for the property. The caller's struct is written only once
 * both values are there, so a false result leaves it as it was.
 */
#include "tsplatform/ForegroundWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace tsplatform {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    // The 1 asks for existing atoms only: a name that nobody has interned on this server gives
    // XCB_ATOM_NONE, which ReadCardinal answers with false.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(strlen(name)), name), nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

// One 32-bit value of a window property; false when it is not there.
bool ReadCardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  uint32_t& out)
{
    if (property == XCB_ATOM_NONE) return false;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
    if (reply == nullptr) return false;
    // A missing property or one of another type still gets a reply, but without value bytes, so
    // format and length decide.
    bool ok = reply->format == 32 && xcb_get_property_value_length(reply) >= 4;
    if (ok) memcpy(&out, xcb_get_property_value(reply), 4);
    free(reply);
    return ok;
}

struct Connection {
    std::string display;
    xcb_connection_t* connection = nullptr;
    ~Connection()
    {
        if (connection != nullptr) xcb_disconnect(connection);
    }
};

}  // namespace

bool GetForegroundWindow(ForegroundWindow& out, const std::string& display)
{
    // One connection per display, kept: the sign-in window asks ten times a second.
    static std::mutex lock;
    static Connection cached;
    std::lock_guard<std::mutex> guard(lock);
    const char* wanted = display.empty() ? getenv("DISPLAY") : display.c_str();
    if (wanted == nullptr || *wanted == '\0') return false;
    // xcb_connect never returns null, even on failure. A failed connection is therefore kept as
    // well, and the next call replaces it.
    if (cached.connection == nullptr || cached.display != wanted || xcb_connection_has_error(cached.connection)) {
        if (cached.connection != nullptr) xcb_disconnect(cached.connection);
        cached.display = wanted;
        cached.connection = xcb_connect(wanted, nullptr);
    }
    xcb_connection_t* c = cached.connection;
    if (xcb_connection_has_error(c)) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem == 0) return false;
    uint32_t active = 0;
    if (!ReadCardinal(c, screens.data->root, InternAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, active) ||
        active == 0)
        return false;
    uint32_t pid = 0;
    if (!ReadCardinal(c, active, InternAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, pid) || pid == 0) return false;
    out.window = active;
    out.processId = static_cast<int32_t>(pid);
    return true;
}

}  // namespace tsplatform
