#pragma once

#include <string>

// The developer machine: a folder "mysys" in the home folder holding the log
// viewer "korvel_dlog.exe" and the developer ini "korvel.ini". No user machine
// has it; without it everything here is silent.

// Decided once at the start of the trace units (again on each call).
void TraceDebug_Start();
bool TraceDebugOn();
// The developer folder with a trailing "/" (whether or not it exists).
std::string TraceDevFolder();
// The key "mytracePW2" of the developer ini, trimmed; empty elsewhere.
std::string TraceDevKey();
// On the developer machine: appends the text to "dlog.dlog" in the developer
// folder and starts the viewer. Elsewhere nothing.
void TraceDebugLog(const std::string& text);
