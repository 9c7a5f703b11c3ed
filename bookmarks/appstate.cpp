#include "bookmarks/appstate.h"

#include <unordered_set>

#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "foundation/myinifiles.h"
#include "foundation/mypaths.h"
#include "foundation/mystrings.h"
#include "foundation/myuihooks.h"
#include "platform/myascii.h"
#include "tracing/mytrace.h"

RAAA AppState;
std::unique_ptr<TMyCriticalSection> AbortLock;

namespace {

constexpr int32_t kMaxExclusions = 1000;

std::string JoinPath(const std::string& folder, const std::string& name) {
  return MyPath_IncludeBackslash(folder) + name;
}

// What an older run left open to other users is closed, and what a save cut
// short (a crash, a kill) left behind is removed. In the program folder (the
// portable case) only the program's own files are touched.
void TightenDataFolder() {
  const std::string results = JoinPath(AppState.DataFolder, "data");
  if (AppState.DataFolder != AppState.ProgramFolder) MyFile_MakePrivate(AppState.DataFolder);
  for (const char* name : {"morvane.ini", "exclusions.dat", "morvane.err"}) {
    const std::string file = JoinPath(AppState.DataFolder, name);
    if (MyFile_Exists(file)) MyFile_MakePrivate(file);
  }
  for (const std::string& folder : {AppState.TempFolder, AppState.EdgeDataFolder, results}) {
    if (MyDir_Exists(folder)) MyFile_MakePrivate(folder, true);
  }
  for (const std::string& folder : {AppState.DataFolder, results, AppState.TempFolder})
    MyDir_RemoveStrayTemps(folder);
}

}  // namespace

void InitAppFolders() { InitAppFolders(MyPath_ExcludeBackslash(MyPath_AppDir())); }

TDataFolderChoice ChooseDataFolder(const std::string& programFolder) {
  MY_TRACE("ChooseDataFolder");
  TDataFolderChoice choice;
  const std::string program = MyPath_ExcludeBackslash(programFolder);
  choice.Folder = program;
  const std::string common = JoinPath(program, "qvcommon.ini");
  choice.Portable = MyIni_ReadString(common, "general", "Portable", "0") == "1";
  if (!choice.Portable && MyIni_ReadString(common, "general", "MultiUser", "1") == "1") {
    const std::string roaming = MyPath_ExcludeBackslash(MyAppDataFolder());
    // XDG: a missing configuration folder is made, for its user alone. A user
    // without one would otherwise write into a program folder of another owner.
    if (roaming.size() > 4 && (MyDir_Exists(roaming) || MyDir_Force(roaming))) {
      const std::string folder = JoinPath(roaming, "korvel/ZK-Morvane");
      if (MyDir_Force(folder) && MyDir_CanWrite(folder)) {
        choice.Folder = folder;
        choice.Writable = true;
        return choice;
      }
      // Neither folder can be written: the configuration folder stays the one named.
      if (!MyDir_CanWrite(program)) {
        choice.Folder = folder;
        return choice;
      }
    }
  }
  choice.Writable = MyDir_CanWrite(choice.Folder);
  return choice;
}

void InitAppFolders(const std::string& programFolder) {
  MY_TRACE("InitAppFolders");
  AbortLock = std::make_unique<TMyCriticalSection>();
  AppState.Exclusions = std::make_unique<TStringList>();
  AppState.ProgramFolder = MyPath_ExcludeBackslash(programFolder);
  const TDataFolderChoice choice = ChooseDataFolder(AppState.ProgramFolder);
  AppState.DataFolder = choice.Folder;
  AppState.Portable = choice.Portable;
  AppState.TempFolder = JoinPath(AppState.DataFolder, "temp");
  AppState.EdgeDataFolder = JoinPath(AppState.DataFolder, "edgedata");
  MyDir_Force(AppState.TempFolder);
  MyDir_Force(AppState.EdgeDataFolder);
  MyDir_Force(AppState.DataFolder);
  TightenDataFolder();
  // Said at start, before a run whose results could not be kept.
  if (!choice.Writable) {
    MyFile_ReportSave(false,
                      Translate("No data folder can be written; settings and check results will "
                                "not be saved:"),
                      AppState.DataFolder);
  }

  AppState.Total = 0;
  AppState.Done = 0;
  AppState.Checking = false;
  AppState.LastFindText.clear();
  AppState.CmdLineFile.clear();
  AppState.CmdLineCheck = false;
  AppState.CmdLineExit = false;
  AppState.RemoveFromBrowserTip = true;
}

void FreeAppState() {
  MY_TRACE("FreeAppState");
  AbortLock.reset();
  AppState.Exclusions.reset();
}

void SetAbort(bool value) {
  MY_TRACE("SetAbort");
  if (!AbortLock) {
    AppState.Aborted = value;
    return;
  }
  std::lock_guard<TMyCriticalSection> guard(*AbortLock);
  AppState.Aborted = value;
}

bool IsAborted() {
  if (!AbortLock) return AppState.Aborted;
  std::lock_guard<TMyCriticalSection> guard(*AbortLock);
  return AppState.Aborted;
}

std::string GetUserAgent() {
  return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36";
}

std::string Translate(const std::string& text) { return text; }

bool IsExcluded(const std::string& url) {
  if (!AppState.Exclusions) return false;
  return AppState.Exclusions->IndexOf(MyLowerCase(url)) >= 0;
}

void AddExclusion(const std::string& url) {
  MY_TRACE("AddExclusion");
  AddExclusions({url});
}

void AddExclusions(const std::vector<std::string>& urls) {
  MY_TRACE("AddExclusions");
  if (!AppState.Exclusions) AppState.Exclusions = std::make_unique<TStringList>();
  TStringList& list = *AppState.Exclusions;
  // One look-up per address, folded as the list compares, so a batch of
  // thousands costs no more than its length.
  std::unordered_set<std::string> known;
  known.reserve(static_cast<size_t>(list.Count()) + urls.size());
  for (const std::string& line : list) known.insert(MyAscii_LowerCopy(line));
  bool added = false;
  for (const std::string& url : urls) {
    // The file holds one address a line: written, the parts of an address with
    // a line break would exclude other addresses, and it would never match.
    if (url.find_first_of("\r\n") != std::string::npos) continue;
    const std::string lower = MyLowerCase(url);
    if (!known.insert(MyAscii_LowerCopy(lower)).second) continue;
    list.Add(lower);
    added = true;
  }
  if (added) SaveExclusions();
}

bool SaveExclusions() {
  MY_TRACE("SaveExclusions");
  if (!AppState.Exclusions) AppState.Exclusions = std::make_unique<TStringList>();
  TStringList& list = *AppState.Exclusions;
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    if (MyTrimControls(list[i]).empty()) list.Delete(i);
  }
  if (list.Count() > kMaxExclusions) list.DeleteRange(0, list.Count() - kMaxExclusions);
  const std::string file = JoinPath(AppState.DataFolder, "exclusions.dat");
  if (MyFile_SaveText(file, MyLowerCase(list.Text()), false)) return true;
  MyUi_Info(Translate("Exclusion list could not be saved:") + "\r\n" + file);
  return false;
}
