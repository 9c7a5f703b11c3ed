#pragma once

#include <cstdint>
#include <string>

enum class TMyLockFileResult { Acquired, HeldElsewhere, Failed };

// Takes an exclusive flock on the file (created when missing). On Acquired the
// descriptor stays open, and so the lock held, until MyPlatform_ReleaseLockFile
// or the end of the process; children do not inherit it.
// With `waitMs` above 0 a lock held elsewhere is tried again until it is
// free or that time has passed. Only a regular file of this user is locked:
// anything else in its place (a link, another user's file) answers Failed.
TMyLockFileResult MyPlatform_TakeLockFile(const std::string& path, int& fd, int32_t waitMs = 0);
// The same lock taken on a folder itself (read-only, so also on one its user
// cannot write). Only a folder of this user is locked; anything else answers
// Failed. Released as a lock file is.
TMyLockFileResult MyPlatform_TakeFolderLock(const std::string& path, int& fd, int32_t waitMs = 0);
void MyPlatform_ReleaseLockFile(int& fd);
