#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The desktop's top-level windows under X11, read over a connection of its
// own so any thread may ask. Without an X server (no DISPLAY, or Wayland
// without XWayland) every list is empty.

// Top-level windows, the top of the stacking order first. Where a window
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
