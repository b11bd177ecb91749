// The foreground window of the desktop and the process that owns it
// (GetForegroundWindow and GetWindowThreadProcessId). On X11 that is the
// root window's _NET_ACTIVE_WINDOW and the window's _NET_WM_PID; without an
// X display (offscreen) there is none.
#pragma once

#include <cstdint>
#include <string>

namespace tsplatform {

struct ForegroundWindow {
    uint32_t window = 0;  // X11 window id
    int32_t processId = 0;
};

// False when there is no display, no active window or no process id on it.
// 'display' names the X display; empty means $DISPLAY.
bool GetForegroundWindow(ForegroundWindow& out, const std::string& display = std::string());

}  // namespace tsplatform
