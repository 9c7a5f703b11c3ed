#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The desktop's top-level windows under X11, read over a connection of its
// own so any thread may ask. Without an X server (no DISPLAY, or Wayland
// without XWayland) every list is empty.

// True when an X server answers.
bool MyPlatform_HasX11();

// Top-level windows, the top of the stacking order first: the window
// manager's client list (_NET_CLIENT_LIST_STACKING, else _NET_CLIENT_LIST),
// else, without a window manager, the root window's children. Where a window
// manager has wrapped a client in a frame, the client stands for the frame.
std::vector<uint64_t> MyPlatform_TopLevelWindows();

// _NET_WM_NAME, else WM_NAME, as UTF-8; empty when the window has neither.
std::string MyPlatform_WindowTitle(uint64_t window);

// _NET_WM_PID, else the X-Resource extension's answer for the window's
// client; 0 when neither knows.
int64_t MyPlatform_WindowPid(uint64_t window);

// The full path of the process's program file (/proc/PID/exe); empty when it
// cannot be read.
std::string MyPlatform_ProcessExe(int64_t pid);

// Minimised: _NET_WM_STATE holds _NET_WM_STATE_HIDDEN, or the ICCCM state is
// iconic.
bool MyPlatform_WindowMinimized(uint64_t window);
// Mapped and viewable, or minimised; false for the hidden windows toolkits
// keep for themselves.
bool MyPlatform_WindowShown(uint64_t window);

// Brings the window to the front: through the window manager
// (_NET_ACTIVE_WINDOW) where one runs, else raised and given the input focus.
void MyPlatform_ActivateWindow(uint64_t window);
// The window in front: the window manager's _NET_ACTIVE_WINDOW, else the
// top-level window that holds the input focus; 0 when none.
uint64_t MyPlatform_ActiveWindow();
