#include "platform/myfolders.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <string_view>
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

void MyPlatform_DropRelativeXdgFolders() {
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const char* v = getenv(name);
    if (v != nullptr && v[0] != '\0' && v[0] != '/') unsetenv(name);
  }
  for (const char* name : {"XDG_CONFIG_DIRS", "XDG_DATA_DIRS"}) {
    const char* v = getenv(name);
    if (v == nullptr) continue;
    std::string kept;
    bool dropped = false;
    std::string_view rest = v;
    for (;;) {
      const size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty() && entry.front() == '/') {
        if (!kept.empty()) kept += ':';
        kept += entry;
      } else if (!entry.empty()) {
        dropped = true;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (!dropped) continue;
    // A list left empty reads as not set: the defaults apply.
    if (kept.empty())
      unsetenv(name);
    else
      setenv(name, kept.c_str(), 1);
  }
}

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
  // the crash record would go one way and its reporter look the other. The
  // sticky bit does not bind the cache home's owner, so one of another user
  // (root aside) is refused whatever its bits.
  struct stat st {};
  if (stat(cache.c_str(), &st) == 0 &&
      ((st.st_uid != geteuid() && st.st_uid != 0) ||
       ((st.st_mode & 0022) != 0 && (st.st_mode & S_ISVTX) == 0)))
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
