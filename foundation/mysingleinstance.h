#pragma once

#include <string>

// The main program calls this first thing. When another copy of the program
// with the same name runs for this user on the same folder, this copy ends at
// once with exit code 0 and shows nothing. The lock file lies in `folder`
// (the program's data folder: two copies on one data folder would spoil each
// other's run whatever else differs), or in the private temp folder when
// `folder` is empty; a folder of this user's own is locked itself as well, so
// one its user cannot write, where no lock file can be made, still keeps a
// second copy out. Whatever stands in the lock file's place that is not this
// user's own plain file (a link, another user's file) is replaced first, so it
// never ends a copy; so is this user's lock file that only another user's
// program holds, and a folder lock only another user holds is gone without.
// When no lock can be made at all the program runs on.
// A copy the crash dialog's restart started waits up to 10 s for the lock,
// so that it does not end while the copy it replaces is still going.
void MySingleInstance_Check(const std::string& name, const std::string& folder = "");
// What stood in the lock file's place and was replaced ("<lock file>: a
// link", a folder with where it was moved aside), for the error log, which is
// named only later; empty when nothing was. Answered once.
std::string MySingleInstance_TakeReplaced();
// Gives the guard up (at the end of the run).
void MySingleInstance_Release();
// The lock file the guard uses for this name and folder.
std::string MySingleInstance_LockPath(const std::string& name, const std::string& folder = "");
