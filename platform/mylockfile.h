#pragma once

#include <cstdint>
#include <string>

// HeldElsewhere: a process of this user holds the lock. HeldByAnotherUser:
// only processes of other users hold it (or ones whose user cannot be told):
// one that opened the file or folder while it was open to them.
enum class TMyLockFileResult { Acquired, HeldElsewhere, HeldByAnotherUser, Failed };

// Takes an exclusive flock on the file (created when missing). On Acquired the
// descriptor stays open, and so the lock held, until MyPlatform_ReleaseLockFile
// or the end of the process; children do not inherit it.
// With `waitMs` above 0 a lock this user's process holds is tried again until
// it is free or that time has passed; another user's is not waited for. Only a
// regular file of this user is locked: anything else in its place (a link,
// another user's file) answers Failed.
TMyLockFileResult MyPlatform_TakeLockFile(const std::string& path, int& fd, int32_t waitMs = 0);
// The same lock taken on a folder itself (read-only, so also on one its user
// cannot write). Only a folder of this user is locked; anything else answers
// Failed. Released as a lock file is.
TMyLockFileResult MyPlatform_TakeFolderLock(const std::string& path, int& fd, int32_t waitMs = 0);
void MyPlatform_ReleaseLockFile(int& fd);
