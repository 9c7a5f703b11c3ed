#include "platform/mylockfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/myclock.h"

namespace {

// An exclusive flock on the descriptor, tried again until `waitMs` has passed;
// the descriptor is kept in `fd` when it is taken, closed otherwise.
TMyLockFileResult Lock(int f, int& fd, int32_t waitMs) {
  const uint64_t deadline =
      MyPlatform_MonotonicMs() + static_cast<uint64_t>(waitMs > 0 ? waitMs : 0);
  while (flock(f, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK && MyPlatform_MonotonicMs() < deadline) {
      timespec pause{0, 20 * 1000 * 1000};
      nanosleep(&pause, nullptr);
      continue;
    }
    const int saved = errno;
    ::close(f);
    return saved == EWOULDBLOCK ? TMyLockFileResult::HeldElsewhere : TMyLockFileResult::Failed;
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
