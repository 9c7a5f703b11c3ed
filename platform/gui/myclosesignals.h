#pragma once

#include <cstdint>
#include <functional>

// How a Linux session or a terminal asks a program to close: SIGTERM (a
// logout, `kill`), SIGHUP (the terminal went away) and SIGINT (Ctrl+C). After
// this call the first of them no longer ends the process: it calls `onSignal`
// on the GUI thread from the event loop, where the program can close as it
// does when its user closes it. Further ones join that close; only when it
// has not ended CloseSignalWaitMs after the first one does a further one end
// the process as the signal does. From the first one on, a write to a reader
// that went away (SIGPIPE) no longer ends the process. While a crash record is
// written none of them does anything. A signal already ignored when this is
// called (`nohup`) stays ignored. Call once, on the GUI thread, with the
// application made.
void MyPlatform_CatchCloseSignals(std::function<void()> onSignal);

// How long a close by signal may take before a further signal ends the
// process at once.
extern int32_t CloseSignalWaitMs;
