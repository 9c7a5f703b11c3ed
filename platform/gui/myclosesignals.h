#pragma once

#include <functional>

// How a Linux session or a terminal asks a program to close: SIGTERM (a
// logout, `kill`), SIGHUP (the terminal went away) and SIGINT (Ctrl+C). After
// this call they no longer end the process; each one calls `onSignal` on the
// GUI thread from the event loop, where the program can close as it does when
// its user closes it. Call once, on the GUI thread, with the application made.
void MyPlatform_CatchCloseSignals(std::function<void()> onSignal);
