#include "platform/myfolders.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/myfileio.h"

namespace {

std::string StripSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string AbsoluteEnv(const char* name) {
  const char* v = getenv(name);
  if (v == nullptr || v[0] != '/') return {};
  return StripSlashes(v);
}

}  // namespace

std::string MyPlatform_HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return StripSlashes(found->pw_dir);
  return {};
}

std::string MyPlatform_ConfigFolder() {
  std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
  if (!dir.empty()) return dir;
  const std::string home = MyPlatform_HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

std::string MyPlatform_CacheFolder() {
  std::string dir = AbsoluteEnv("XDG_CACHE_HOME");
  if (!dir.empty()) return dir;
  const std::string home = MyPlatform_HomeFolder();
  return home.empty() ? std::string() : home + "/.cache";
}

std::string MyPlatform_PrivateTempFolder() {
  const std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
  if (!runtime.empty() && MyPlatform_IsPrivateFolder(runtime)) return runtime;
  const std::string cache = MyPlatform_CacheFolder();
  if (cache.empty()) return {};
  // In a cache home that others can write without the sticky bit, they could
  // rename the program's folder after the start and put theirs in its place:
  // the crash record would go one way and its reporter look the other.
  struct stat st {};
  if (stat(cache.c_str(), &st) == 0 && (st.st_mode & 0022) != 0 && (st.st_mode & S_ISVTX) == 0)
    return {};
  const std::string parent = cache + "/korvel";
  const std::string dir = parent + "/tmp";
  // The cache home may be shared. A program folder there that another user
  // made or can change is refused, as in the configuration home: they could
  // put their own folder in place of the private one. Nothing is made in it.
  if (!MyPlatform_ForceDirs(parent) || !MyPlatform_ClaimFolder(parent).empty()) return {};
  // An existing folder may carry looser bits from an older run: tighten them.
  // Another user's folder, or a link, is never taken.
  if (!MyPlatform_ForceDirs(dir) || !MyPlatform_MakePrivate(dir) ||
      !MyPlatform_IsPrivateFolder(dir))
    return {};
  return dir;
}

std::string MyPlatform_ExePath() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string MyPlatform_ExeFolder() {
  const std::string exe = MyPlatform_ExePath();
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : exe.substr(0, slash);
}
