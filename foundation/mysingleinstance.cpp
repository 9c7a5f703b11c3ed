#include "foundation/mysingleinstance.h"

#include "foundation/myfiles.h"
#include "foundation/mytool.h"
#include "platform/myfolders.h"
#include "platform/mylockfile.h"
#include "tracing/mytraceutils.h"

namespace {
int lockFd = -1;
// How long a restarted copy waits for the copy it replaces to end; a large
// address space takes the system a while to tear down before the lock goes.
constexpr int32_t kRestartWaitMs = 10000;
}  // namespace

std::string MySingleInstance_LockPath(const std::string& name, const std::string& given) {
  std::string folder = given.empty() ? MyPlatform_PrivateTempFolder() : given;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return {};
  // The name becomes one plain file name.
  std::string file;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    file += plain ? c : '_';
  }
  if (file.empty() || file[0] == '.') file = "_" + file;
  return folder + "/" + file + ".lock";
}

void MySingleInstance_Check(const std::string& name, const std::string& folder) {
  if (lockFd >= 0) return;
  const std::string path = MySingleInstance_LockPath(name, folder);
  if (path.empty()) return;
  // Only this user's own lock can stand for another copy: whatever else is in
  // its place (a link, another user's file they hold locked, a pipe) goes
  // first, as the program's other files do. One that cannot go is not
  // locked, and the program runs on as without a lock.
  std::string replaced;
  if (!MyFile_ForceOwn(path, replaced)) return;
  const int32_t waitMs = TraceStartedByRestart() ? kRestartWaitMs : 0;
  if (MyPlatform_TakeLockFile(path, lockFd, waitMs) == TMyLockFileResult::HeldElsewhere)
    MyTerminateNow();
}

void MySingleInstance_Release() { MyPlatform_ReleaseLockFile(lockFd); }
