#include "platform/mylockfile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/myclock.h"

namespace {

// Whether the process runs as this user, read from its status; false when
// that cannot be told (it ended, or another namespace hides it: pid 0).
bool RunsAsThisUser(long pid) {
  if (pid <= 0) return false;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream ids(line.substr(4));
    long real = -1;
    long effective = -1;
    ids >> real >> effective;
    return real == static_cast<long>(getuid()) && effective == static_cast<long>(geteuid());
  }
  return false;
}

// Whether another process of this user has the file open: a lock's holder
// may be a child that kept the descriptor of a locker that has ended, whose
// number /proc/locks still names (0 once it is gone, or another process's
// once it is used again).
bool OpenInAnotherProcessOfThisUser(const struct stat& file) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return true;  // nothing known: as before
  bool found = false;
  const long self = static_cast<long>(getpid());
  while (!found) {
    const dirent* e = readdir(proc);
    if (e == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self || !RunsAsThisUser(pid)) continue;
    const std::string fds = std::string("/proc/") + e->d_name + "/fd";
    DIR* open = opendir(fds.c_str());
    if (open == nullptr) continue;
    while (const dirent* fd = readdir(open)) {
      struct stat st {};
      if (fd->d_name[0] == '.' || stat((fds + "/" + fd->d_name).c_str(), &st) != 0) continue;
      if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) {
        found = true;
        break;
      }
    }
    closedir(open);
  }
  closedir(proc);
  return found;
}

// Who holds flocks on the file `f` opens, from /proc/locks ("1: FLOCK ADVISORY
// WRITE <pid> <major>:<minor>:<inode> 0 EOF"; waiters are marked "->"). The
// file is matched by its inode number alone, as the device there is the file
// system's and stat's may differ from it (btrfs): a lock of this user on a
// file of another file system with the same number could only make a start
// end, as before, never let a second copy run. A holder named that is not of
// this user is taken for one only when no other process of this user has the
// file open.
enum class THolders { None, ThisUser, Others };
THolders LockHolders(int f) {
  struct stat st {};
  if (fstat(f, &st) != 0) return THolders::Others;
  const std::string inode = ":" + std::to_string(st.st_ino);
  std::ifstream locks("/proc/locks");
  if (!locks) return THolders::ThisUser;  // nothing known: as before
  THolders found = THolders::None;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, file;
    fields >> number >> kind;
    if (kind != "FLOCK") continue;  // also the waiters' "->"
    fields >> advisory >> mode >> pid >> file;
    if (file.size() <= inode.size() ||
        file.compare(file.size() - inode.size(), inode.size(), inode) != 0)
      continue;
    if (RunsAsThisUser(std::atol(pid.c_str()))) return THolders::ThisUser;
    found = THolders::Others;
  }
  if (found == THolders::Others && OpenInAnotherProcessOfThisUser(st)) return THolders::ThisUser;
  return found;
}

// An exclusive flock on the descriptor, tried again until `waitMs` has passed
// while a process of this user holds it; the descriptor is kept in `fd` when
// it is taken, closed otherwise.
TMyLockFileResult Lock(int f, int& fd, int32_t waitMs) {
  const uint64_t deadline =
      MyPlatform_MonotonicMs() + static_cast<uint64_t>(waitMs > 0 ? waitMs : 0);
  int unlisted = 0;
  while (flock(f, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    TMyLockFileResult result = TMyLockFileResult::Failed;
    if (errno == EWOULDBLOCK) {
      THolders holders = LockHolders(f);
      // Let go in between; a lock never listed (a file system that keeps its
      // own) is taken for this user's, as before.
      if (holders == THolders::None && ++unlisted < 100) continue;
      if (holders == THolders::None) holders = THolders::ThisUser;
      result = holders == THolders::ThisUser ? TMyLockFileResult::HeldElsewhere
                                             : TMyLockFileResult::HeldByAnotherUser;
      if (result == TMyLockFileResult::HeldElsewhere && MyPlatform_MonotonicMs() < deadline) {
        timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        continue;
      }
    }
    ::close(f);
    return result;
  }
  fd = f;
  return TMyLockFileResult::Acquired;
}

// Opens and locks `path` when what it opens is its user's own and of `kind`
// (S_IFREG, S_IFDIR): another user's lock is no copy of this user's program,
// so it is never held elsewhere.
TMyLockFileResult LockOwn(const std::string& path, int flags, mode_t kind, int& fd,
                          int32_t waitMs) {
  fd = -1;
  const int f = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (f < 0) return TMyLockFileResult::Failed;
  struct stat st {};
  if (fstat(f, &st) != 0 || (st.st_mode & S_IFMT) != kind || st.st_uid != geteuid()) {
    ::close(f);
    return TMyLockFileResult::Failed;
  }
  return Lock(f, fd, waitMs);
}

}  // namespace

TMyLockFileResult MyPlatform_TakeLockFile(const std::string& path, int& fd, int32_t waitMs) {
  return LockOwn(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, S_IFREG, fd, waitMs);
}

// flock needs no write access: a folder its user cannot write is locked too.
// A link of its user's to the folder leads to the same folder, and so to the
// same lock; what it opens is judged.
TMyLockFileResult MyPlatform_TakeFolderLock(const std::string& path, int& fd, int32_t waitMs) {
  return LockOwn(path, O_RDONLY | O_DIRECTORY, S_IFDIR, fd, waitMs);
}

void MyPlatform_ReleaseLockFile(int& fd) {
  if (fd < 0) return;
  ::close(fd);  // closing drops the lock
  fd = -1;
}
