#pragma once

#include <functional>

// How a Linux session or a terminal asks a program to close: SIGTERM (a
// logout, `kill`), SIGHUP (the terminal went away) and SIGINT (Ctrl+C). After
// this call the first of them no longer ends the process: it calls `onSignal`
// on the GUI thread from the event loop, where the program can close as it
// does when its user closes it; a second one ends the process as the signal
// does. A signal already ignored when this is called (`nohup`) stays ignored.
// Call once, on the GUI thread, with the application made.
void MyPlatform_CatchCloseSignals(std::function<void()> onSignal);
