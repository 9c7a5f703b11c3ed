#pragma once

#include <string>

// The main program calls this first thing. When another copy of the program
// with the same name runs for this user, this copy ends at once with exit code
// 0 and shows nothing. When no lock can be made at all the program runs on.
void MySingleInstance_Check(const std::string& name);
// Gives the guard up (at the end of the run).
void MySingleInstance_Release();
// The lock file the guard uses for this name.
std::string MySingleInstance_LockPath(const std::string& name);
