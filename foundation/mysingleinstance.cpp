#include "foundation/mysingleinstance.h"

#include <utility>

#include "foundation/myfiles.h"
#include "foundation/mytool.h"
#include "platform/myfileio.h"
#include "platform/myfolders.h"
#include "platform/mylockfile.h"
#include "tracing/mytraceutils.h"

namespace {
int lockFd = -1;
int folderFd = -1;
// What stood in the lock file's place and was replaced, told once.
std::string replacedLock;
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
  if (lockFd >= 0 || folderFd >= 0) return;
  const std::string path = MySingleInstance_LockPath(name, folder);
  if (path.empty()) return;
  const int32_t waitMs = TraceStartedByRestart() ? kRestartWaitMs : 0;
  // The data folder itself is locked as well: a folder its user cannot write
  // takes no lock file, yet a second copy on it must end all the same, also
  // when the folder became writable after the first one started.
  // Only a copy of this user's ends this one: another user who opened the
  // folder while an older version left it open to them may hold its lock, and
  // the lock file then keeps the copies apart alone.
  if (!folder.empty() &&
      MyPlatform_TakeFolderLock(path.substr(0, path.rfind('/')), folderFd, waitMs) ==
          TMyLockFileResult::HeldElsewhere)
    MyTerminateNow();
  // Only this user's own lock can stand for another copy: whatever else is in
  // its place (a link, another user's file they hold locked, a pipe) goes
  // first, as the program's other files do. One that cannot go is not
  // locked, and the program runs on as without a lock.
  std::string replaced;
  if (!MyFile_ForceOwn(path, replaced)) return;
  if (!replaced.empty()) replacedLock = path + ": " + replaced;
  TMyLockFileResult taken = MyPlatform_TakeLockFile(path, lockFd, waitMs);
  if (taken == TMyLockFileResult::HeldByAnotherUser) {
    // This user's file, which another user opened while it was open to them
    // and holds locked: a new one in its place (the folder is closed to them
    // by now) is the lock. Where none can be made, the program runs on.
    std::string error;
    if (!MyPlatform_WriteFileAtomic(path, "", &error)) return;
    replacedLock = path + ": a lock another user's program held";
    taken = MyPlatform_TakeLockFile(path, lockFd, waitMs);
  }
  if (taken == TMyLockFileResult::HeldElsewhere) MyTerminateNow();
}

std::string MySingleInstance_TakeReplaced() { return std::exchange(replacedLock, {}); }

void MySingleInstance_Release() {
  MyPlatform_ReleaseLockFile(lockFd);
  MyPlatform_ReleaseLockFile(folderFd);
}
