#include "foundation/mysingleinstance.h"

#include "foundation/mytool.h"
#include "platform/myfolders.h"
#include "platform/mylockfile.h"

namespace {
int lockFd = -1;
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
  if (MyPlatform_TakeLockFile(path, lockFd) == TMyLockFileResult::HeldElsewhere) MyTerminateNow();
}

void MySingleInstance_Release() { MyPlatform_ReleaseLockFile(lockFd); }
