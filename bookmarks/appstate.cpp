#include "bookmarks/appstate.h"

#include <algorithm>
#include <atomic>

#include "platform/myascii.h"
#include "platform/myfileio.h"

#include "bookmarks/bookmarkfile.h"

#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "foundation/myinifiles.h"
#include "foundation/mypaths.h"
#include "foundation/mysingleinstance.h"
#include "foundation/mystrings.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "tracing/myexcept.h"
#include "tracing/mytrace.h"

RAAA AppState;

namespace {

// Static and trivially destroyed, so no end of the program frees it.
constinit std::atomic<bool> Aborted{false};

constexpr size_t kMaxExclusions = 1000;

std::string JoinPath(const std::string& folder, const std::string& name) {
  return MyPath_IncludeBackslash(folder) + name;
}

// The files the program reads from its data folder, the error log first: the
// settings, the exclusions, the error log and each browser source's results.
// Nothing else there is looked at, whatever stands beside them.
std::vector<std::string> FilesItReads() {
  const std::string results = JoinPath(AppState.DataFolder, "data");
  std::vector<std::string> files = {JoinPath(AppState.DataFolder, kMyErrorLogName),
                                    JoinPath(AppState.DataFolder, "morvane.ini"),
                                    JoinPath(AppState.DataFolder, "exclusions.dat")};
  for (const TStatusFile& f : kStatusFiles) files.push_back(JoinPath(results, f.File));
  return files;
}

// What an older run left open to other users is closed, and what a save cut
// short (a crash, a kill) left behind is removed. Of the files only those the
// program reads are judged: other names beside them, however many, are not
// opened. In the program folder (the portable case) only the program's own
// files are touched; nothing in a results folder that is not used.
void TightenDataFolder(bool resultsUsed) {
  const std::string results = JoinPath(AppState.DataFolder, "data");
  for (const std::string& file : FilesItReads()) {
    if (!resultsUsed && std::string_view(file).starts_with(results + "/")) continue;
    if (MyFile_Exists(file)) MyFile_MakePrivate(file);
  }
  for (const std::string& folder : {AppState.TempFolder, AppState.EdgeDataFolder})
    if (MyDir_Exists(folder)) MyFile_MakePrivate(folder, true);
  const std::string used = resultsUsed ? results : std::string();
  if (MyDir_Exists(used)) MyFile_MakePrivate(used);
  for (const std::string& folder : {AppState.DataFolder, used, AppState.TempFolder})
    MyDir_RemoveStrayTemps(folder);
}

// A message's paragraph naming a folder or file, with why when known.
std::string Naming(const std::string& text, const std::string& folder, const std::string& why) {
  return text + "\r\n" + folder + (why.empty() ? "" : "\r\n(" + why + ")");
}

// Tells the user of a folder that is not used; ends the program when there is
// no other.
void RefuseFolder(const std::string& text, const std::string& folder, const std::string& why,
                  bool ending) {
  std::string message = Naming(text, folder, why);
  if (ending) message += "\r\n\r\n" + Translate("No other folder can be used; ZK-Morvane ends.");
  MyUi_Info(message);
  if (ending) MyTerminateNow(1);
}

// Why the program folder holds this run's data in place of the data folder;
// empty when it does not.
std::string WhyInTheProgramFolder(const TDataFolderChoice& choice) {
  if (!choice.Refused.empty()) {
    return Naming(Translate("This data folder is not yours alone, so it is not used:"),
                  choice.Refused, choice.RefusedWhy);
  }
  if (!choice.NotMade.empty())
    return Naming(Translate("The data folder cannot be made:"), choice.NotMade, choice.NotMadeWhy);
  return {};
}

// What the program reads from its data folder is its user's own: a link or
// another user's file left there while an older version kept the folder open
// would decide the settings (the browser Open URL starts) or the results. It
// goes before anything is read; the folder is closed by then, so what is left
// is what later reads find. One line in the error log tells all of it, with
// what the single-instance guard replaced in its lock file's place before the
// error log could be named.
void ReplacePlantedFiles() {
  const std::vector<std::string> files = FilesItReads();
  std::string said = MySingleInstance_TakeReplaced();
  for (const std::string& file : files) {
    std::string replaced;
    if (!MyFile_ForceOwn(file, replaced)) {
      RefuseFolder(Translate("This file of the program cannot be made yours alone:"), file,
                   MyFile_LastError(), true);
    }
    if (!replaced.empty()) said += (said.empty() ? "" : "; ") + file + ": " + replaced;
  }
  if (!said.empty()) {
    MyExcept_LogLine(files.front(),
                     "Made anew, as something else stood in their place: " + said + ".");
  }
}

// Why one of the program's folders cannot be used as its user's own: what
// stands there is judged, a link as the link. Empty when it is a real folder
// of this user closed to others (closed now when it was not), or when nothing
// is there.
std::string ForeignFolderFault(const std::string& folder) {
  if (MyPlatform_IsLink(folder)) return "a link";
  if (MyPlatform_DirExists(folder)) return MyDir_Claim(folder);
  return MyPlatform_FileExists(folder) ? "not a folder" : std::string();
}

// In a folder it cannot change, a link, a file or another user's folder in
// the place of "temp" or "edgedata" cannot be replaced: its path is left
// empty, so nothing is made, written, read or deleted in or through it this
// run. "data" is judged the same way; `resultsWhy` tells why it is not used.
std::string LeaveForeignFoldersUnused(std::string& resultsWhy) {
  std::string said;
  for (std::string* folder : {&AppState.TempFolder, &AppState.EdgeDataFolder}) {
    const std::string why = ForeignFolderFault(*folder);
    if (why.empty()) continue;
    said += "\r\n" + *folder + " (" + why + ")";
    folder->clear();
    AppState.HelperUnused = true;  // told with the files
  }
  resultsWhy = ForeignFolderFault(JoinPath(AppState.DataFolder, "data"));
  return said;
}

// In a folder it cannot change nothing planted can be replaced: what is not
// its user's own is not read this run, its defaults stand in for it, and the
// user hears it once, with the folders not used. Result files in a "data"
// folder that is not theirs alone are not read at all, as its owner could
// change them at any time.
void LeavePlantedFilesUnread(const std::string& resultsWhy, const std::string& foldersSaid) {
  const std::string results = JoinPath(AppState.DataFolder, "data");
  std::vector<std::string> unread;
  std::string said;
  for (const std::string& file : FilesItReads()) {
    if (!resultsWhy.empty() && std::string_view(file).starts_with(results + "/")) {
      unread.push_back(file);
      continue;
    }
    const std::string why = MyPlatform_OwnFileFault(file);
    if (why.empty()) continue;
    unread.push_back(file);
    said += "\r\n" + file + " (" + why + ")";
  }
  if (!resultsWhy.empty()) said += "\r\n" + results + " (" + resultsWhy + ")";
  MyFile_SetUnread(unread);
  std::string message;
  if (!said.empty()) {
    message = Translate(
                  "These files of the program are not yours alone and cannot be replaced; "
                  "they are not read, and their defaults are used:") +
              said;
  }
  if (!foldersSaid.empty()) {
    message += (message.empty() ? "" : "\r\n\r\n") +
               Translate(
                   "These folders of the program are not yours alone and cannot be "
                   "replaced; they are not used, so Firefox bookmarks cannot be read and "
                   "the helper program checks nothing:") +
               foldersSaid;
  }
  if (!message.empty()) MyUi_Info(message);
}

// Whether a folder of the program in the data folder can be used: made when
// missing, and written. Empty when it can, or why not.
std::string UseFault(const std::string& folder) {
  MyDir_ForceOwn(folder);
  if (!MyDir_Exists(folder)) return "cannot be made";
  return MyDir_CanWrite(folder) ? std::string() : "cannot be written";
}

// In a data folder its user cannot write, the settings and the exclusions
// cannot be saved, yet the folders in it may be made already, and writable:
// the user hears exactly what this run cannot keep, after why the program
// folder stands in for the data folder when it does (`instead`), and the run
// notes it, so that it tries none of it. "temp" or "edgedata" that cannot be
// used is not used at all, as one that is not its user's own.
void TellWhatIsNotSaved(bool resultsUsed, const std::string& why, const std::string& instead) {
  const bool resultsKept =
      resultsUsed && UseFault(JoinPath(AppState.DataFolder, "data")).empty();
  AppState.SettingsUnsaved = true;
  AppState.ResultsUnsaved = !resultsKept;
  const std::string folder = instead.empty()
                                 ? Translate("The data folder cannot be written;")
                                 : Translate("The program folder, used in its place, cannot be "
                                             "written;");
  std::string message =
      (instead.empty() ? "" : instead + "\r\n\r\n") +
      Naming(folder + " " +
                 (resultsKept ? Translate("settings and exclusions will not be saved:")
                              : Translate("settings, exclusions and check results will not be "
                                          "saved:")),
             AppState.DataFolder, why);
  std::string unused;
  bool noTemp = false;
  for (std::string* folder : {&AppState.TempFolder, &AppState.EdgeDataFolder}) {
    if (folder->empty()) continue;  // not its user's own: told with the files
    const std::string fault = UseFault(*folder);
    if (fault.empty()) continue;
    unused += "\r\n" + *folder + " (" + fault + ")";
    noTemp = noTemp || folder == &AppState.TempFolder;
    folder->clear();
    AppState.HelperUnused = true;
  }
  if (!unused.empty()) {
    message += "\r\n\r\n" +
               (noTemp ? Translate("These folders of the program cannot be used, so Firefox "
                                   "bookmarks cannot be read and the helper program checks "
                                   "nothing:")
                       : Translate("These folders of the program cannot be used, so the helper "
                                   "program checks nothing:")) +
               unused;
  }
  MyUi_Info(message);
}

std::string ExclusionsFile() { return JoinPath(AppState.DataFolder, "exclusions.dat"); }

// Blank lines out and the newest kMaxExclusions kept, in one pass: a stored
// list of a million lines must not be trimmed a line at a time.
std::vector<std::string> TidyExclusions(std::vector<std::string> lines) {
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return MyTrimControls(l).empty(); }),
              lines.end());
  if (lines.size() > kMaxExclusions) {
    lines.erase(lines.begin(), lines.end() - kMaxExclusions);
  }
  return lines;
}

}  // namespace

// ---- the exclusion list ------------------------------------------------------

bool TExclusionList::Contains(std::string_view line) const {
  return FKeys.count(MyAscii_LowerCopy(line)) > 0;
}

void TExclusionList::Add(std::string line) {
  FKeys.insert(MyAscii_LowerCopy(line));
  FLines.Add(std::move(line));
}

void TExclusionList::Insert(int32_t index, std::string line) {
  FLines.Insert(index, line);
  FKeys.insert(MyAscii_LowerCopy(line));
}

void TExclusionList::Delete(int32_t index) {
  const auto key = FKeys.find(MyAscii_LowerCopy(FLines[index]));
  FLines.Delete(index);
  if (key != FKeys.end()) FKeys.erase(key);
}

void TExclusionList::SetText(std::string_view text) {
  TStringList lines;
  lines.SetText(text);
  SetItems(lines.TakeItems());
}

void TExclusionList::SetItems(std::vector<std::string> items) {
  FKeys.clear();
  FKeys.reserve(items.size());
  for (const std::string& line : items) FKeys.insert(MyAscii_LowerCopy(line));
  FLines.SetItems(std::move(items));
}

std::vector<std::string> TExclusionList::TakeItems() {
  FKeys.clear();
  return FLines.TakeItems();
}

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
    const std::string parent = JoinPath(roaming, "korvel");
    const std::string folder = JoinPath(parent, "ZK-Morvane");
    if (roaming.size() > 4 && !MyDir_Exists(roaming) && !MyDir_Force(roaming)) {
      choice.NotMade = folder;
      choice.NotMadeWhy = MyFile_LastCause();
    } else if (roaming.size() > 4) {
      // What the program reads from there (exclusions, helper answers) must be
      // its user's: another user who made or can change the folder, or the one
      // that holds it, would decide the results. Nothing is made in theirs.
      bool made = true;
      for (const std::string& f : {parent, folder}) {
        made = MyDir_Force(f);
        const std::string why = made ? MyDir_Claim(f) : std::string();
        if (!why.empty()) {
          choice.Refused = f;
          choice.RefusedWhy = why;
        }
        if (!made || !why.empty()) break;
      }
      if (!made) {
        choice.NotMade = folder;
        choice.NotMadeWhy = MyFile_LastCause();
      }
      // One of its user's own that cannot be written stays the data folder: what
      // is in it is still theirs to read, and a run elsewhere would neither find
      // it nor be found by the next one.
      if (made && choice.Refused.empty()) {
        choice.Folder = folder;
        choice.Writable = MyDir_CanWrite(folder);
        if (!choice.Writable) choice.NotWritableWhy = MyFile_LastCause();
        return choice;
      }
    }
  }
  // A program folder that is not there holds nothing anyone planted.
  const std::string why = MyDir_Exists(program) ? MyDir_Claim(program, true) : std::string();
  if (!why.empty()) {
    if (choice.Refused.empty()) {
      choice.Refused = program;
      choice.RefusedWhy = why;
    }
    choice.Folder.clear();
    return choice;
  }
  choice.Writable = MyDir_CanWrite(choice.Folder);
  if (!choice.Writable) choice.NotWritableWhy = MyFile_LastCause();
  return choice;
}

const TDataFolderChoice& ProgramDataFolderChoice() {
  // Decided once a run: the folders it makes and the probe it writes are not
  // made again when the window comes up.
  static const TDataFolderChoice choice =
      ChooseDataFolder(MyPath_ExcludeBackslash(MyPath_AppDir()));
  return choice;
}

void InitAppFolders(const std::string& programFolder, const TDataFolderChoice& choice) {
  MY_TRACE("InitAppFolders");
  AppState.Exclusions = std::make_unique<TExclusionList>();
  AppState.ProgramFolder = MyPath_ExcludeBackslash(programFolder);
  AppState.SettingsUnsaved = false;
  AppState.ResultsUnsaved = false;
  AppState.HelperUnused = false;
  if (choice.Folder.empty()) {
    // The program folder refused where the data folder could not be made.
    const bool program = !choice.NotMade.empty();
    RefuseFolder((program ? Naming(Translate("The data folder cannot be made:"), choice.NotMade,
                                   choice.NotMadeWhy) +
                                "\r\n\r\n" +
                                Translate("The program folder is not yours alone either, so it "
                                          "is not used:")
                          : Translate("This data folder is not yours alone, so it is not used:")),
                 choice.Refused, choice.RefusedWhy, true);
  }
  // Said with what cannot be saved there, when the program folder cannot be
  // written either.
  const std::string instead = WhyInTheProgramFolder(choice);
  if (!instead.empty() && choice.Writable) {
    MyUi_Info(instead + "\r\n\r\n" +
              Naming(Translate("This run keeps its settings in the program folder:"),
                     choice.Folder, ""));
  }
  AppState.DataFolder = choice.Folder;
  AppState.Portable = choice.Portable;
  AppState.TempFolder = JoinPath(AppState.DataFolder, "temp");
  AppState.EdgeDataFolder = JoinPath(AppState.DataFolder, "edgedata");
  MyFile_SetUnread({});
  if (choice.Writable) {
    for (const std::string& folder :
         {AppState.TempFolder, AppState.EdgeDataFolder, JoinPath(AppState.DataFolder, "data")}) {
      if (!MyDir_ForceOwn(folder)) {
        RefuseFolder(Translate("This folder of the program cannot be made yours alone:"), folder,
                     MyFile_LastError(), true);
      }
    }
    ReplacePlantedFiles();
  }
  // Judged before anything is done in them.
  std::string resultsWhy;
  const std::string foldersSaid =
      choice.Writable ? std::string() : LeaveForeignFoldersUnused(resultsWhy);
  TightenDataFolder(resultsWhy.empty());
  // Said at start, before a run whose results could not be kept.
  if (!choice.Writable) {
    TellWhatIsNotSaved(resultsWhy.empty(), choice.NotWritableWhy, instead);
    LeavePlantedFilesUnread(resultsWhy, foldersSaid);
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

void InitAppFolders() { InitAppFolders(MyPath_AppDir(), ProgramDataFolderChoice()); }

void InitAppFolders(const std::string& programFolder) {
  InitAppFolders(programFolder, ChooseDataFolder(MyPath_ExcludeBackslash(programFolder)));
}

void FreeAppState() {
  MY_TRACE("FreeAppState");
  AppState.Exclusions.reset();
}

void SetAbort(bool value) {
  MY_TRACE("SetAbort");
  Aborted.store(value);
}

bool IsAborted() { return Aborted.load(); }

std::string GetUserAgent() {
  return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36";
}

std::string Translate(const std::string& text) { return text; }

bool IsExcluded(const std::string& url) {
  if (!AppState.Exclusions) return false;
  return AppState.Exclusions->Contains(MyLowerCase(url));
}

void AddExclusion(const std::string& url) {
  MY_TRACE("AddExclusion");
  AddExclusions({url});
}

void AddExclusions(const std::vector<std::string>& urls) {
  MY_TRACE("AddExclusions");
  if (!AppState.Exclusions) AppState.Exclusions = std::make_unique<TExclusionList>();
  bool added = false;
  for (const std::string& url : urls) {
    // The file holds one address a line: written, the parts of an address with
    // a line break would exclude other addresses, and it would never match.
    if (url.find_first_of("\r\n") != std::string::npos) continue;
    const std::string lower = MyLowerCase(url);
    if (AppState.Exclusions->Contains(lower)) continue;
    AppState.Exclusions->Add(lower);
    added = true;
  }
  if (added) SaveExclusions();
}

bool SaveExclusions() {
  MY_TRACE("SaveExclusions");
  if (!AppState.Exclusions) AppState.Exclusions = std::make_unique<TExclusionList>();
  TExclusionList& list = *AppState.Exclusions;
  list.SetItems(TidyExclusions(list.TakeItems()));
  // The start said it cannot be kept.
  if (AppState.SettingsUnsaved) return false;
  const std::string file = ExclusionsFile();
  if (MyFile_SaveText(file, MyLowerCase(list.Text()), false)) return true;
  MyUi_Info(Translate("Exclusion list could not be saved:") + "\r\n" + file);
  return false;
}

void LoadExclusions() {
  MY_TRACE("LoadExclusions");
  if (!AppState.Exclusions) AppState.Exclusions = std::make_unique<TExclusionList>();
  TStringList lines;
  lines.SetText(MyFile_ReadText(ExclusionsFile()));
  AppState.Exclusions->SetItems(TidyExclusions(lines.TakeItems()));
}
