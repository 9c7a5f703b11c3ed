#include "foundation/myfiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <istream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/mycase.h"
#include "foundation/mypaths.h"
#include "foundation/mytextencoding.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "platform/myascii.h"
#include "platform/myfileio.h"
#include "platform/myfileretry.h"
#include "tracing/mytrace.h"

namespace {

std::atomic<TMyFileWait> waitHook{nullptr};
thread_local std::string lastError;

// The names MyFile_SetUnread gave; any thread's load asks.
std::mutex unreadLock;
std::set<std::string> unreadNames;

using ToolGuard = std::lock_guard<TMyCriticalSection>;

void Wait(int32_t ms) {
  const TMyFileWait hook = waitHook.load();
  if (hook != nullptr) {
    hook(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void SetError(const std::string& text) { lastError = text; }

unsigned char LowAscii(unsigned char c) { return MyAscii_Lower(c); }

// "*" any run, "?" one byte, ASCII letters folded; nothing else is special.
bool MatchPattern(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t starP = std::string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || LowAscii(static_cast<unsigned char>(pattern[p])) ==
                                         LowAscii(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return MyPath_IncludeBackslash(folder) + name;
}

std::vector<TMyPlatformDirEntry> SortedEntries(const std::string& folder) {
  std::vector<TMyPlatformDirEntry> entries;
  MyPlatform_ListDir(folder, entries);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

// Loads and saves retry as the tracer's do, each attempt under the tool lock.
void EnterToolLock() { MyToolLock().Enter(); }
void LeaveToolLock() { MyToolLock().Leave(); }

TMyFileRetryHooks RetryHooks(bool useLock) {
  TMyFileRetryHooks hooks;
  hooks.Wait = Wait;
  if (useLock) {
    hooks.Enter = EnterToolLock;
    hooks.Leave = LeaveToolLock;
  }
  return hooks;
}

// One burst of the retrying delete; answers the last delete attempt.
bool DeleteBurst(const std::string& name) {
  ToolGuard guard(MyToolLock());
  bool result = false;
  for (int attempt = 0; attempt < 21; ++attempt) {
    result = MyFile_Delete(name);
    if (!MyFile_Exists(name)) break;
    if (attempt == 20) break;
    Wait(250);
    MyFile_SetReadOnly(name, false);
  }
  return result;
}

std::string DeleteQuestion(const std::string& name) {
  return "Error: Cannot delete file " + name +
         "\r\n\r\nThis file is probably blocked by a Virus Scanner. Restarting Windows or white "
         "listing this application might help to solve this problem.\r\n\r\nTry again? "
         "(recommended)";
}

bool DeleteTree(const std::string& given, bool removeSelf) {
  // Without trailing "/", so a link is seen as the link and not as its target.
  std::string folder = MyPath_ExcludeBackslash(given);
  if (folder.empty()) folder = "/";
  if (MyPlatform_IsLink(folder)) {
    // Never walk through a link: it goes (when asked) and its target stays.
    if (!removeSelf) return true;
    std::string error;
    if (MyPlatform_DeleteFile(folder, &error)) return true;
    SetError(error);
    return false;
  }
  if (!MyPlatform_DirExists(folder)) return true;
  bool ok = true;
  std::vector<TMyPlatformDirEntry> entries;
  if (!MyPlatform_ListDir(folder, entries)) {
    SetError("cannot list " + folder);
    return false;
  }
  for (const auto& e : entries) {
    const std::string path = JoinPath(folder, e.name);
    std::string error;
    if (e.isDir && !e.isLink) {
      if (!DeleteTree(path, true)) ok = false;
      continue;
    }
    if (!e.isLink && MyPlatform_IsReadOnly(path)) MyPlatform_SetReadOnly(path, false);
    if (!MyPlatform_DeleteFile(path, &error)) {
      SetError(error);
      ok = false;
    }
  }
  if (ok && removeSelf && folder[0] == '/' && folder != "/") {
    std::string error;
    ok = MyPlatform_RemoveDir(folder, &error);
    if (!ok) SetError(error);
  }
  return ok;
}

std::string FoldName(const std::string& name) { return MyLowerCase(name); }

}  // namespace

void MyFile_SetWaitHook(TMyFileWait wait) { waitHook.store(wait); }

std::string MyFile_LastError() { return lastError; }

std::string MyFile_LastCause() {
  std::string cause = lastError;
  const size_t colon = cause.rfind(": ");
  if (colon != std::string::npos) cause.erase(0, colon + 2);
  return cause;
}

bool MyFile_ReportSave(bool ok, const std::string& text, const std::string& file) {
  MY_TRACE("MyFile_ReportSave");
  static std::mutex lock;
  static std::set<std::string> told;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (ok) {
      told.erase(file);
      return true;
    }
    if (!told.insert(file).second) return false;
  }
  // The cause without the path it names (the file is on its own line).
  const std::string cause = MyFile_LastCause();
  MyUi_Info(text + "\r\n" + file + (cause.empty() ? "" : "\r\n(" + cause + ")"));
  return false;
}

bool MyDir_Exists(const std::string& folder) {
  MY_TRACE("MyDir_Exists");
  return !folder.empty() && MyPlatform_DirExists(folder);
}

bool MyDir_Force(const std::string& folder) {
  MY_TRACE("MyDir_Force");
  if (folder.empty()) return false;
  ToolGuard guard(MyToolLock());
  std::string error;
  if (MyPlatform_ForceDirs(folder, &error)) return true;
  SetError(error);
  return false;
}

bool MyFile_MakePrivate(const std::string& name, bool withFiles) {
  MY_TRACE("MyFile_MakePrivate");
  if (name.empty()) return false;
  ToolGuard guard(MyToolLock());
  bool ok = MyPlatform_MakePrivate(name);
  if (!withFiles || !ok || !MyPlatform_DirExists(name) || MyPlatform_IsLink(name)) return ok;
  for (const auto& e : SortedEntries(name)) {
    if (!e.isDir && !e.isLink && !MyPlatform_MakePrivate(JoinPath(name, e.name))) ok = false;
  }
  return ok;
}

std::string MyDir_Claim(const std::string& given, bool programFolder) {
  MY_TRACE("MyDir_Claim");
  const std::string folder = MyPath_ExcludeBackslash(given);
  if (folder.empty()) return "no folder";
  ToolGuard guard(MyToolLock());
  return MyPlatform_ClaimFolder(folder, programFolder);
}

bool MyDir_ForceOwn(const std::string& given) {
  MY_TRACE("MyDir_ForceOwn");
  const std::string folder = MyPath_ExcludeBackslash(given);
  if (folder.empty()) return false;
  ToolGuard guard(MyToolLock());
  const auto present = [&folder] {
    return MyPlatform_DirExists(folder) || MyPlatform_IsLink(folder) ||
           MyPlatform_FileExists(folder);
  };
  if (present() && !MyPlatform_IsPrivateFolder(folder)) {
    MyPlatform_MakePrivate(folder);
    // This user's own folder is never removed with what it holds, also where
    // its bits cannot be taken (a file system without modes): it is refused below.
    if (!MyPlatform_IsPrivateFolder(folder) && !MyPlatform_IsOwnFolder(folder)) {
      // Not this user's to use: it goes, the link alone when it is one.
      if (MyPlatform_DirExists(folder) && !MyPlatform_IsLink(folder)) {
        DeleteTree(folder, true);
      } else {
        MyPlatform_DeleteFile(folder);
      }
    }
  }
  std::string error;
  if (!MyPlatform_ForceDirs(folder, &error)) SetError(error);
  if (!present()) return true;
  MyPlatform_MakePrivate(folder);
  if (MyPlatform_IsPrivateFolder(folder)) return true;
  SetError(folder + ": " + MyPlatform_FolderFault(folder));
  return false;
}

bool MyDir_IsOwn(const std::string& given) {
  MY_TRACE("MyDir_IsOwn");
  const std::string folder = MyPath_ExcludeBackslash(given);
  if (!folder.empty() && MyPlatform_IsOwnFolder(folder)) return true;
  SetError(folder + ": " +
           (MyPlatform_IsLink(folder) ? "a link" : "not a folder of its user's own"));
  return false;
}

bool MyFile_ForceOwn(const std::string& name, std::string& replaced) {
  MY_TRACE("MyFile_ForceOwn");
  replaced.clear();
  if (name.empty()) return false;
  ToolGuard guard(MyToolLock());
  replaced = MyPlatform_OwnFileFault(name);
  if (replaced.empty()) return true;
  std::string error;
  bool gone = false;
  if (MyPlatform_DirExists(name) && !MyPlatform_IsLink(name)) {
    std::string aside;
    gone = MyPlatform_RenameAside(name, name + ".aside", aside, &error);
    if (gone) replaced += " (moved aside to " + aside + ")";
  } else {
    gone = MyPlatform_DeleteFile(name, &error);
  }
  if (!gone) {
    SetError(error);
    return false;
  }
  // As for a folder: a file that merely could not be made is no planted one.
  if (!MyPlatform_WriteFileAtomic(name, "", &error)) SetError(error);
  return true;
}

bool MyDir_CanWrite(const std::string& folder) {
  MY_TRACE("MyDir_CanWrite");
  if (folder.empty()) return false;
  ToolGuard guard(MyToolLock());
  std::string error;
  if (MyPlatform_CanCreateIn(MyPath_ExcludeBackslash(folder), &error)) return true;
  SetError(error);
  return false;
}

void MyFile_SetUnread(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> guard(unreadLock);
  unreadNames = std::set<std::string>(names.begin(), names.end());
}

bool MyFile_IsUnread(const std::string& name) {
  std::lock_guard<std::mutex> guard(unreadLock);
  return unreadNames.count(name) > 0;
}

int32_t MyDir_RemoveStrayTemps(const std::string& folder) {
  MY_TRACE("MyDir_RemoveStrayTemps");
  if (folder.empty()) return 0;
  ToolGuard guard(MyToolLock());
  return MyPlatform_RemoveStrayTemps(MyPath_ExcludeBackslash(folder));
}

bool MyFile_Exists(const std::string& name) {
  MY_TRACE("MyFile_Exists");
  if (name.empty()) return false;
  if (name.find('*') == std::string::npos) return MyPlatform_FileExists(name);
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string pattern = slash == std::string::npos ? name : name.substr(slash + 1);
  if (folder.find('*') != std::string::npos) return false;
  std::vector<TMyPlatformDirEntry> entries;
  if (!MyPlatform_ListDir(folder, entries)) return false;
  for (const auto& e : entries) {
    if (!MatchPattern(pattern, e.name)) continue;
    if (e.isLink ? !MyPlatform_DirExists(JoinPath(folder, e.name)) : !e.isDir) return true;
  }
  return false;
}

void MyFile_SetReadOnly(const std::string& name, bool on) {
  MY_TRACE("MyFile_SetReadOnly");
  if (!MyPlatform_FileExists(name)) return;
  if (MyPlatform_IsReadOnly(name) != on) MyPlatform_SetReadOnly(name, on);
}

bool MyFile_Date(const std::string& name, TDateTime& out) {
  MY_TRACE("MyFile_Date");
  out = 0;
  double unixSeconds = 0;
  if (!MyPlatform_FileExists(name) || !MyPlatform_FileTime(name, unixSeconds)) return false;
  out = MyDateTime_FromUnix(unixSeconds);
  return out != 0;
}

int64_t MyFile_Size(const std::string& name) {
  MY_TRACE("MyFile_Size");
  const int64_t size = MyPlatform_FileSize(name);
  return size < 0 ? 0 : size;
}

bool MyFile_Delete(const std::string& name) {
  MY_TRACE("MyFile_Delete");
  try {
    ToolGuard guard(MyToolLock());
    if (!MyFile_Exists(name)) return false;
    std::string error;
    if (MyPlatform_DeleteFile(name, &error)) return true;
    SetError(error);
    return false;
  } catch (...) {
    return false;
  }
}

bool MyFile_DeleteIfOlder(const std::string& name, int32_t days) {
  MY_TRACE("MyFile_DeleteIfOlder");
  ToolGuard guard(MyToolLock());
  TDateTime date = 0;
  if (!MyFile_Date(name, date)) return false;
  if (MyDaysBetween(MyNow(), date) <= days) return false;
  return MyFile_Delete(name);
}

bool MyFile_DeleteRetry(const std::string& name, bool ask) {
  MY_TRACE("MyFile_DeleteRetry");
  if (name.empty()) return false;
  bool result = DeleteBurst(name);
  if (!ask) return !MyFile_Exists(name);
  while (MyFile_Exists(name)) {
    if (!MyUi_AskTryAgain(DeleteQuestion(name))) break;
    result = DeleteBurst(name);
  }
  return result;
}

bool MyFile_Copy(const std::string& source, const std::string& target) {
  MY_TRACE("MyFile_Copy");
  try {
    ToolGuard guard(MyToolLock());
    if (!MyPlatform_FileExists(source) && !MyPlatform_DirExists(source)) {
      SetError(source + ": no such file");
      return false;
    }
    // A folder or a pipe cannot be copied; the question below is about the
    // target and would only repeat the same failure.
    if (!MyPlatform_IsRegularFile(source)) {
      SetError(source + ": not a regular file");
      return false;
    }
    // The copy goes to a temporary file and is renamed over the target, so the
    // old target survives every failure. Only an existing target that cannot be
    // replaced is worth a question, and only on the main thread.
    for (;;) {
      std::string error;
      if (MyPlatform_CopyFileAtomic(source, target, &error)) return true;
      SetError(error);
      if (!MyIsMainThread() || !MyPlatform_FileExists(target)) return false;
      if (!MyUi_AskTryAgain(DeleteQuestion(target))) return false;
    }
  } catch (...) {
    return false;
  }
}

bool MyDir_DeleteTree(const std::string& folder, bool removeSelf) {
  MY_TRACE("MyDir_DeleteTree");
  try {
    ToolGuard guard(MyToolLock());
    if (folder.empty()) return true;
    // A path that came out empty and got its separator back must not wipe the disk.
    if (MyPath_ExcludeBackslash(folder).empty() || MyPlatform_IsRootFolder(folder)) {
      SetError("refusing to delete the root folder");
      return false;
    }
    return DeleteTree(folder, removeSelf);
  } catch (...) {
    return false;
  }
}

std::string MyFile_FindInDir(const std::string& folder, const std::string& name) {
  MY_TRACE("MyFile_FindInDir");
  if (!MyDir_Exists(folder)) return {};
  std::string wanted = FoldName(name);
  if (!wanted.empty() && wanted.back() == '.') wanted.pop_back();
  const std::string dir = MyPath_IncludeBackslash(folder);
  for (const auto& e : SortedEntries(dir)) {
    if (e.isDir) continue;
    if (e.isLink && MyPlatform_DirExists(dir + e.name)) continue;
    if (FoldName(e.name) == wanted) return dir + e.name;
  }
  return {};
}

std::string MyFile_FindRecursive(const std::string& folder, const std::string& name) {
  MY_TRACE("MyFile_FindRecursive");
  std::string found = MyFile_FindInDir(folder, name);
  if (!found.empty() || !MyDir_Exists(folder)) return found;
  const std::string dir = MyPath_IncludeBackslash(folder);
  for (const auto& e : SortedEntries(dir)) {
    if (!e.isDir || e.isLink) continue;
    found = MyFile_FindRecursive(dir + e.name, name);
    if (!found.empty()) return found;
  }
  return {};
}

namespace {

// A whole-file load through `load`, with a missing file and a failed attempt
// reported (also when a later attempt worked).
template <typename Buffer, typename Load>
bool LoadReported(const std::string& name, Buffer& out, Load load) {
  out.clear();
  if (!MyFile_Exists(name)) {
    SetError(name + ": no such file");
    return false;
  }
  if (MyFile_IsUnread(name)) {
    SetError(name + ": not its user's own, so not read");
    return false;
  }
  std::string error;
  const bool ok = load(error);
  if (!error.empty()) SetError(error);
  return ok;
}

bool LoadStringLimited(const std::string& name, std::string& out, int64_t limit, bool* tooLarge) {
  if (tooLarge != nullptr) *tooLarge = false;
  return LoadReported(name, out, [&](std::string& error) {
    return MyPlatform_LoadFileRetrying(name, out, RetryHooks(true), &error, limit, tooLarge);
  });
}

// The file's text decoded as its bytes are read, a leading UTF-8 mark left
// out (see WithoutUtf8Mark).
class TTextChunks final : public TMyFileChunks {
 public:
  TTextChunks(std::string& out, size_t expectedBytes) : decoder_(out, expectedBytes) {}
  void clear() override {
    decoder_.Reset();
    started_ = false;
  }
  size_t Take(std::string_view bytes, bool last) override;
  char* Room(size_t n) override { return started_ ? decoder_.Room(n) : nullptr; }

 private:
  TMyTextDecoder decoder_;
  bool started_ = false;
};

bool LoadChunks(const std::string& name, TTextChunks& out) {
  return LoadReported(name, out, [&](std::string& error) {
    return MyPlatform_LoadFileRetrying(name, out, RetryHooks(true), &error);
  });
}

constexpr size_t kUtf8MarkSize = 3;
// Files up to this size are read whole and converted where they lie.
constexpr int64_t kWholeReadBytes = 64 * 1024;

// A file's text after a leading UTF-8 mark, which the conversion would keep
// as three letters when the rest is read as Windows-1252.
std::string_view WithoutUtf8Mark(std::string_view bytes) {
  if (MyTextEnc_BomKind(bytes) == MY_BOM_UTF8) bytes.remove_prefix(kUtf8MarkSize);
  return bytes;
}

size_t TTextChunks::Take(std::string_view bytes, bool last) {
  size_t skip = 0;
  if (!started_) {
    started_ = true;
    skip = bytes.size() - WithoutUtf8Mark(bytes).size();
  }
  return skip + decoder_.Take(bytes.substr(skip), last);
}

}  // namespace

bool MyFile_LoadString(const std::string& name, std::string& out) {
  MY_TRACE("MyFile_LoadString");
  return LoadStringLimited(name, out, -1, nullptr);
}

bool MyFile_LoadStringUpTo(const std::string& name, std::string& out, int64_t limit,
                           bool& tooLarge) {
  MY_TRACE("MyFile_LoadStringUpTo");
  return LoadStringLimited(name, out, limit < 0 ? 0 : limit, &tooLarge);
}

std::string MyFile_ReadString(const std::string& name) {
  MY_TRACE("MyFile_ReadString");
  std::string out;
  MyFile_LoadString(name, out);
  return out;
}

bool MyFile_LoadOwnString(const std::string& name, std::string& out) {
  MY_TRACE("MyFile_LoadOwnString");
  return LoadReported(name, out, [&](std::string& error) {
    ToolGuard guard(MyToolLock());
    return MyPlatform_ReadOwnFile(name, out, -1, &error);
  });
}

bool MyFile_LoadOwnStringUpTo(const std::string& name, std::string& out, int64_t limit,
                              bool& tooLarge) {
  MY_TRACE("MyFile_LoadOwnStringUpTo");
  tooLarge = false;
  if (limit < 0) limit = 0;
  // The byte past the limit tells a larger file, however large it is.
  const bool ok = LoadReported(name, out, [&](std::string& error) {
    ToolGuard guard(MyToolLock());
    return MyPlatform_ReadOwnFile(name, out, limit + 1, &error);
  });
  if (!ok || static_cast<int64_t>(out.size()) <= limit) return ok;
  tooLarge = true;
  out.clear();
  SetError(name + ": larger than " + std::to_string(limit) + " bytes, so not read");
  return false;
}

bool MyFile_LoadHead(const std::string& name, std::string& out, int32_t n) {
  MY_TRACE("MyFile_LoadHead");
  if (n < 0) n = 0;
  if (MyFile_IsUnread(name)) {
    out.clear();
    return false;
  }
  if (MyFile_Size(name) <= n) return MyFile_LoadString(name, out);
  try {
    ToolGuard guard(MyToolLock());
    out.clear();
    if (!MyFile_Exists(name)) return false;
    std::string error;
    if (MyPlatform_ReadFile(name, out, n, &error)) return true;
    SetError(error);
    out.clear();
    return false;
  } catch (...) {
    out.clear();
    return false;
  }
}

bool MyFile_SaveString(const std::string& name, const std::string& data, bool useLock) {
  MY_TRACE("MyFile_SaveString");
  std::string error;
  const bool ok = MyPlatform_SaveFileRetrying(name, data, RetryHooks(useLock), &error);
  // A failed attempt is reported even when a later one worked.
  if (!error.empty()) SetError(error);
  return ok;
}

bool MyFile_SaveText(const std::string& name, const std::string& text, bool withBom) {
  MY_TRACE("MyFile_SaveText");
  if (!withBom) return MyFile_SaveString(name, text, true);
  return MyFile_SaveString(name, "\xEF\xBB\xBF" + text, true);
}

bool MyFile_LoadText(const std::string& name, std::string& out) {
  MY_TRACE("MyFile_LoadText");
  out.clear();
  // A large file is converted piece by piece as it is read: each piece is
  // still in the processor's cache when it is checked or decoded, where a
  // whole file read first goes out to memory and comes back.
  const int64_t size = MyFile_Size(name);
  if (size > kWholeReadBytes) {
    std::string text;
    TTextChunks chunks(text, static_cast<size_t>(size));
    const bool ok = LoadChunks(name, chunks);
    if (ok) out = std::move(text);
    return ok;
  }
  std::string bytes;
  const bool ok = MyFile_LoadString(name, bytes);
  if (ok && !bytes.empty()) {
    MyTextEnc_ToUtf8InPlace(bytes, bytes.size() - WithoutUtf8Mark(bytes).size());
    out = std::move(bytes);
  }
  return ok;
}

std::string MyFile_ReadText(const std::string& name) {
  MY_TRACE("MyFile_ReadText");
  std::string out;
  MyFile_LoadText(name, out);
  return out;
}

void MyFile_LoadLines(const std::string& name, TStringList& list) {
  MY_TRACE("MyFile_LoadLines");
  list.SetText(MyFile_ReadText(name));
}

void MyStringToStream(std::stringstream& stream, const std::string& bytes) {
  MY_TRACE("MyStringToStream");
  stream.str(std::string());
  stream.clear();
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void MyStreamToString(std::string& out, std::istream& stream) {
  MY_TRACE("MyStreamToString");
  out.clear();
  stream.clear();
  stream.seekg(0);
  out.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}
