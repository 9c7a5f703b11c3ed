#pragma once

#include <string>

enum class TMyLockFileResult { Acquired, HeldElsewhere, Failed };

// Takes an exclusive flock on the file (created when missing). On Acquired the
// descriptor stays open, and so the lock held, until MyPlatform_ReleaseLockFile
// or the end of the process; children do not inherit it.
TMyLockFileResult MyPlatform_TakeLockFile(const std::string& path, int& fd);
void MyPlatform_ReleaseLockFile(int& fd);
