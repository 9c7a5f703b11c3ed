#include "platform/myfileio.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// What the program makes is its user's alone: other local users must not read
// its settings, results or copies of a browser's store.
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

bool Fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what + ": " + strerror(errno);
  return false;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A short, unpredictable name in the target's folder; short so that a target
// name near the system's limit does not make the temporary one too long.
constexpr char kTempPrefix[] = ".~";
constexpr char kTempSuffix[] = ".tmp";
constexpr size_t kTempDigits = 8;

bool IsTempName(const char* name) {
  const size_t prefix = sizeof kTempPrefix - 1;
  const size_t suffix = sizeof kTempSuffix - 1;
  if (strlen(name) != prefix + kTempDigits + suffix) return false;
  if (strncmp(name, kTempPrefix, prefix) != 0) return false;
  if (strcmp(name + prefix + kTempDigits, kTempSuffix) != 0) return false;
  for (size_t i = prefix; i < prefix + kTempDigits; ++i)
    if (!isxdigit(static_cast<unsigned char>(name[i])) ||
        isupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

int CreateTemp(const std::string& folder, mode_t mode, std::string& tempPath) {
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint64_t seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint64_t>(getpid()) << 32) ^ counter.fetch_add(1);
    char name[40];
    snprintf(name, sizeof name, "/%s%08x%s", kTempPrefix,
             static_cast<unsigned>((seed * 0x9E3779B97F4A7C15ull) >> 32), kTempSuffix);
    tempPath = folder + name;
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes into a temporary file, lets `fill` add its content, then renames it
// over `path`. The temporary file is private, so a save cut short leaves
// nothing readable to others; the finished file gets `mode`. A link in the
// target's place is replaced, never followed: a link another user planted
// would otherwise lead the save into a file of theirs.
template <typename Fill>
bool ReplaceFile(const std::string& path, mode_t mode, const Fill& fill, std::string* error) {
  if (path.empty()) {
    errno = ENOENT;
    return Fail(error, "empty file name");
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return Fail(error, path);
    }
    // A pipe or a device is never replaced by a plain file (a save over
    // /dev/null as root would put a file in the device's place).
    if (!S_ISREG(st.st_mode)) {
      errno = EINVAL;
      return Fail(error, path);
    }
  }
  // Checked before writing: a name the system cannot hold is an error, never cut.
  const size_t slash = path.rfind('/');
  const size_t nameLen = slash == std::string::npos ? path.size() : path.size() - slash - 1;
  if (nameLen > NAME_MAX || path.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return Fail(error, path);
  }
  std::string temp;
  Fd fd(CreateTemp(FolderOf(path), kPrivateFile, temp));
  if (fd.get() < 0) return Fail(error, path);
  bool ok = fill(fd.get());
  if (ok) ok = fchmod(fd.get(), mode & 07777) == 0;
  if (ok) ok = fsync(fd.get()) == 0;
  if (!fd.Close()) ok = false;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return Fail(error, path);
  }
  // Make the rename itself durable.
  Fd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) fsync(dir.get());
  return true;
}

}  // namespace

bool MyPlatform_FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool MyPlatform_DirExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MyPlatform_ForceDirs(const std::string& path, std::string* error) {
  if (path.empty()) {
    errno = ENOENT;
    return Fail(error, "empty folder name");
  }
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    if (path[pos - 1] == '/') continue;
    const std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return Fail(error, part);
  }
  if (!MyPlatform_DirExists(path)) {
    errno = ENOTDIR;
    return Fail(error, path);
  }
  return true;
}

namespace {

// Up to n bytes read into p: how many (fewer at the end of the file), or -1.
ssize_t ReadUpTo(int fd, char* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// The next `size` bytes of the file, or as many as it still holds, in `buf`.
bool Fill(int fd, std::string& buf, size_t size) {
  buf.resize(size);
  const ssize_t got = ReadUpTo(fd, buf.data(), size);
  if (got < 0) return false;
  buf.resize(static_cast<size_t>(got));
  return true;
}
bool Fill(int fd, TMyFileBytes& buf, size_t size) {
  const ssize_t got = ReadUpTo(fd, buf.Room(size), size);
  if (got < 0) return false;
  buf.Keep(static_cast<size_t>(got));
  return true;
}
// Pieces of 256 KB: the kernel's copy and whatever the sink does with it stay
// in the processor's cache, where a whole large file goes out to memory and
// comes back.
constexpr size_t kChunkBytes = 256 * 1024;
constexpr size_t kMostKept = 16;
bool Fill(int fd, TMyFileChunks& sink, size_t size) {
  // The kernel writes each piece at the same place; the bytes kept from the
  // last piece go just before it.
  const auto room = std::make_unique_for_overwrite<char[]>(kMostKept + kChunkBytes);
  char* const at = room.get() + kMostKept;
  size_t kept = 0;
  for (;;) {
    const size_t want = std::min(kChunkBytes, size);
    char* const direct = kept == 0 ? sink.Room(want) : nullptr;
    const ssize_t got = ReadUpTo(fd, direct != nullptr ? direct : at, want);
    if (got < 0) return false;
    size -= static_cast<size_t>(got);
    const bool last = static_cast<size_t>(got) < want || size == 0;
    const size_t have = kept + static_cast<size_t>(got);
    const size_t taken =
        sink.Take(std::string_view(direct != nullptr ? direct : at - kept, have), last);
    if (last) return true;
    const size_t left = have - std::min(taken, have);
    if (left > (direct != nullptr ? 0 : kMostKept)) {
      errno = EINVAL;
      return false;
    }
    memmove(at - left, at - kept + have - left, left);
    kept = left;
  }
}
bool Fill(int fd, TMyFileSplit& buf, size_t size) {
  if (!Fill(fd, buf.Lead, std::min(size, buf.LeadSize))) return false;
  return buf.Lead.size() < buf.LeadSize || Fill(fd, buf.Rest, size - buf.Lead.size());
}

// Whose files a read takes: anyone's; this user's own, not through a link;
// only this user's 0600 files, not through a link.
enum class TReadOwner { Any, Own, Private };

// Reads up to maxBytes (all when < 0) of the file; with refuseLarger a file
// over maxBytes is not read at all.
template <typename Buffer>
bool ReadOpenedFile(const std::string& path, Buffer& out, int64_t maxBytes, bool refuseLarger,
                    TReadOwner owner, std::string* error) {
  out.clear();
  // Non-blocking open so a FIFO cannot hang the caller; only regular files are read.
  Fd fd(::open(path.c_str(),
               O_RDONLY | O_CLOEXEC | O_NONBLOCK | (owner != TReadOwner::Any ? O_NOFOLLOW : 0)));
  if (fd.get() < 0) return Fail(error, path);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return Fail(error, path);
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return Fail(error, path);
  }
  if (owner != TReadOwner::Any &&
      (st.st_uid != geteuid() ||
       (owner == TReadOwner::Private && (st.st_mode & 07777) != kPrivateFile))) {
    errno = EPERM;
    return Fail(error, path);
  }
  int64_t want = st.st_size;
  if (maxBytes >= 0 && maxBytes < want) {
    if (refuseLarger) {
      errno = EFBIG;
      return Fail(error, path);
    }
    want = maxBytes;
  }
  if (!Fill(fd.get(), out, static_cast<size_t>(want))) {
    const int failure = errno;
    out.clear();
    errno = failure;
    return Fail(error, path);
  }
  return true;
}

}  // namespace

bool MyPlatform_ReadFile(const std::string& path, std::string& out, int64_t maxBytes,
                         std::string* error) {
  return ReadOpenedFile(path, out, maxBytes, false, TReadOwner::Any, error);
}

bool MyPlatform_ReadFile(const std::string& path, TMyFileBytes& out, int64_t maxBytes,
                         std::string* error) {
  return ReadOpenedFile(path, out, maxBytes, false, TReadOwner::Any, error);
}

bool MyPlatform_ReadFile(const std::string& path, TMyFileChunks& out, int64_t maxBytes,
                         std::string* error) {
  return ReadOpenedFile(path, out, maxBytes, false, TReadOwner::Any, error);
}

bool MyPlatform_ReadFile(const std::string& path, TMyFileSplit& out, int64_t maxBytes,
                         std::string* error) {
  return ReadOpenedFile(path, out, maxBytes, false, TReadOwner::Any, error);
}

bool MyPlatform_ReadFileUpTo(const std::string& path, std::string& out, int64_t limit,
                             std::string* error) {
  return ReadOpenedFile(path, out, limit < 0 ? 0 : limit, true, TReadOwner::Any, error);
}

bool MyPlatform_ReadPrivateFile(const std::string& path, std::string& out, int64_t maxBytes,
                                std::string* error) {
  return ReadOpenedFile(path, out, maxBytes, false, TReadOwner::Private, error);
}

bool MyPlatform_ReadOwnFile(const std::string& path, std::string& out, int64_t maxBytes,
                            std::string* error) {
  return ReadOpenedFile(path, out, maxBytes, false, TReadOwner::Own, error);
}

bool MyPlatform_WriteFileAtomic(const std::string& path, const std::string& data,
                                std::string* error) {
  return ReplaceFile(
      path, kPrivateFile, [&](int fd) { return WriteAll(fd, data.data(), data.size()); }, error);
}

bool MyPlatform_CopyFileAtomic(const std::string& source, const std::string& target,
                               std::string* error) {
  // Non-blocking open: a FIFO source would otherwise hang the copy, which runs
  // under the library lock.
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) return Fail(error, source);
  struct stat st {};
  if (fstat(in.get(), &st) != 0) return Fail(error, source);
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return Fail(error, source);
  }
  const auto fill = [&](int out) {
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(in.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;
      if (!WriteAll(out, buf, static_cast<size_t>(n))) return false;
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    return futimens(out, times) == 0;
  };
  // The copy is never more open than the source, and open to its owner only.
  return ReplaceFile(target, (st.st_mode & kPrivateFile) | S_IWUSR, fill, error);
}

bool MyPlatform_DeleteFile(const std::string& path, std::string* error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return Fail(error, path);
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return Fail(error, path);
  }
  if (::unlink(path.c_str()) != 0) return Fail(error, path);
  return true;
}

bool MyPlatform_RemoveDir(const std::string& path, std::string* error) {
  if (::rmdir(path.c_str()) != 0) return Fail(error, path);
  return true;
}

bool MyPlatform_IsReadOnly(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool MyPlatform_SetReadOnly(const std::string& path, bool on) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  const mode_t mode = on ? (st.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                         : (st.st_mode | S_IWUSR);
  return chmod(path.c_str(), mode & 07777) == 0;
}

bool MyPlatform_FileTime(const std::string& path, double& unixSeconds) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  unixSeconds = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  return true;
}

int64_t MyPlatform_FileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool MyPlatform_ListDir(const std::string& path, std::vector<TMyPlatformDirEntry>& entries) {
  entries.clear();
  struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(opendir(path.c_str()));
  if (!dir) return false;
  const int dfd = dirfd(dir.get());
  while (dirent* e = readdir(dir.get())) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    TMyPlatformDirEntry entry;
    entry.name = e->d_name;
    struct stat st {};
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.isLink = S_ISLNK(st.st_mode);
      entry.isDir = S_ISDIR(st.st_mode);
      entry.size = static_cast<int64_t>(st.st_size);
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

bool MyPlatform_IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MyPlatform_IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool MyPlatform_IsRootFolder(const std::string& path) {
  struct stat st {};
  struct stat root {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && stat("/", &root) == 0 &&
         st.st_dev == root.st_dev && st.st_ino == root.st_ino;
}

bool MyPlatform_MakePrivate(const std::string& path, unsigned othersBits) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  if (st.st_uid != geteuid()) return false;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  // The owner's own bits stay: a folder its user made read-only stays so.
  const mode_t mode = st.st_mode & 07777 & ~static_cast<mode_t>(othersBits & 077);
  if ((st.st_mode & 07777) == mode) return true;
  // Changed through a descriptor of the very entry looked at, so a link put
  // in its place meanwhile is not followed. An entry its owner cannot read
  // is changed by name, as before.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno != EACCES) return false;
    return chmod(path.c_str(), mode) == 0 && lstat(path.c_str(), &st) == 0 &&
           (st.st_mode & 07777) == mode;
  }
  struct stat opened {};
  if (fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
    return false;
  // A file system without modes takes the call and changes nothing.
  return fchmod(fd.get(), mode) == 0 && fstat(fd.get(), &opened) == 0 &&
         (opened.st_mode & 07777) == mode;
}

namespace {

// A folder of this user's own, not a link: its bits in `st`.
bool OwnFolder(const std::string& path, struct stat& st) {
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

bool MyPlatform_IsPrivateFolder(const std::string& path) {
  struct stat st {};
  return OwnFolder(path, st) && (st.st_mode & 0077) == 0;
}

bool MyPlatform_IsOwnFolder(const std::string& path) {
  struct stat st {};
  return OwnFolder(path, st);
}

std::string MyPlatform_FolderFault(const std::string& path, bool rootToo) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return strerror(errno);
  // A link is as trustworthy as whoever made it.
  if (S_ISLNK(st.st_mode)) {
    if (st.st_uid != geteuid()) return "a link of another user";
    if (stat(path.c_str(), &st) != 0) return strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != geteuid() && !(rootToo && st.st_uid == 0)) return "owned by another user";
  if ((st.st_mode & 0022) != 0) return "writable by other users";
  return {};
}

std::string MyPlatform_OwnFileFault(const std::string& path) {
  // O_PATH needs no read bit and opens a pipe without waiting for a writer;
  // with O_NOFOLLOW a link is opened as the link. What cannot be opened at all
  // is not read either.
  Fd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) return "a link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (!S_ISREG(st.st_mode)) return "not a plain file";
  if (st.st_uid != geteuid()) return "a file of another user";
  return {};
}

bool MyPlatform_RenameAside(const std::string& path, const std::string& to, std::string& taken,
                            std::string* error) {
  for (int n = 1; n <= 100; ++n) {
    taken = n == 1 ? to : to + "." + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, taken.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    if (errno != EEXIST) break;
  }
  taken.clear();
  return Fail(error, path);
}

std::string MyPlatform_ClaimFolder(const std::string& path, bool programFolder) {
  MyPlatform_MakePrivate(path, programFolder ? 022 : 077);
  return MyPlatform_FolderFault(path, programFolder);
}

int MyPlatform_OpenPrivateFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 0077) == 0)
    return fd;
  ::close(fd);
  return -1;
}

int32_t MyPlatform_RemoveStrayTemps(const std::string& folder) {
  struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
  if (!dir) return 0;
  const int dfd = dirfd(dir.get());
  int32_t removed = 0;
  // Names alone are compared: a folder of many other names costs no look at
  // any of them.
  while (dirent* e = readdir(dir.get())) {
    if (!IsTempName(e->d_name)) continue;
    struct stat st {};
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  return removed;
}

bool MyPlatform_CanCreateIn(const std::string& folder, std::string* error) {
  std::string probe;
  Fd fd(CreateTemp(folder, kPrivateFile, probe));
  if (fd.get() < 0) return Fail(error, folder);
  fd.Close();
  ::unlink(probe.c_str());
  return true;
}
