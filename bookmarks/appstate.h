#pragma once

// Process-wide state of the main program: its folders, the command-line
// switches, the per-browser paths of the settings, the counters and flags of
// a check run and the exclusion list, all of the main thread; and the abort
// flag, which the check threads read.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/mystringlist.h"
#include "foundation/mywinapi.h"

// The excluded addresses in the order added, beside a set of their
// case-folded forms: a check looks its address up there instead of walking the
// list. Lines compare as the library's lists do, ASCII letters folded.
class TExclusionList {
 public:
  int32_t Count() const { return FLines.Count(); }
  const std::string& Get(int32_t index) const { return FLines[index]; }
  const std::string& operator[](int32_t index) const { return FLines[index]; }
  const std::vector<std::string>& Items() const { return FLines.Items(); }
  // The lines, CR LF after each.
  std::string Text() const { return FLines.Text(); }
  bool Contains(std::string_view line) const;

  void Add(std::string line);
  void Insert(int32_t index, std::string line);
  void Delete(int32_t index);
  void SetText(std::string_view text);
  void SetItems(std::vector<std::string> items);
  // Moves all lines out, leaving the list empty.
  std::vector<std::string> TakeItems();

 private:
  TStringList FLines;
  std::unordered_multiset<std::string> FKeys;
};

struct RAAA {
  std::string ProgramFolder;   // no trailing "/"
  std::string TempFolder;      // DataFolder + "/temp"
  std::string DataFolder;      // settings, exclusions, result files, error log
  std::string EdgeDataFolder;  // DataFolder + "/edgedata": the helper's cache folders
  bool Portable = false;
  bool Checking = false;
  std::string CmdLineFile;
  bool CmdLineCheck = false;
  bool CmdLineExit = false;
  bool RemoveFromBrowserTip = false;
  int32_t Running = 0;
  std::string BookmarkFileChrome;
  std::string BookmarkFileVivaldi;
  std::string BookmarkFileFirefox;
  std::string BookmarkFileEdge;
  std::string BookmarkFileBrave;
  std::string ExeChrome;
  std::string ExeEdge;
  std::string ExeFirefox;
  std::string ExeBrave;
  std::string ExeVivaldi;
  // What the start told its user this run cannot keep or use: nothing tries
  // it again, so nothing tells it again.
  bool SettingsUnsaved = false;  // morvane.ini and exclusions.dat
  bool ResultsUnsaved = false;   // the result files in "data"
  bool HelperUnused = false;     // no "temp" or "edgedata": no check by the helper
  int32_t Total = 0;
  int32_t Done = 0;
  std::string LastFindText;
  std::unique_ptr<TExclusionList> Exclusions;  // in the order added; look-up ignores case
};

extern RAAA AppState;

// Decides the data folder from "qvcommon.ini" in the program folder and the
// user's configuration folder, creates the folders, closes them to other users
// and resets the run state. When the data folder cannot be written the user is
// told at once what this run cannot save: the settings and exclusions, the
// check results when "data" cannot be made or written either, and the helper's
// folders that cannot be made or written (not used then); AppState notes it,
// so that nothing tries it again. When the data folder was refused or cannot
// be made, the user is told so at once too, and where this run keeps its
// settings; when no folder can be trusted (or one of the program's own folders
// in it cannot be made its user's), the program ends after the message with
// exit code 1.
void InitAppFolders();
// The same with the program folder given (tests use a fake one).
void InitAppFolders(const std::string& programFolder);

// The data folder InitAppFolders decides for a program in programFolder, made
// when missing: the user's configuration folder (made 0700 when missing) unless
// portable or not multi-user, also when its user cannot write it; the program
// folder when that one cannot be made (`NotMade` names it). A folder that
// another user could change (theirs, a link of theirs, or one others can write
// that cannot be closed) is refused: the program folder is taken in its place,
// and no folder at all when that one is refused too.
struct TDataFolderChoice {
  std::string Folder;  // no trailing "/"; empty when no folder can be trusted
  bool Portable = false;
  bool Writable = false;       // a file could be made in it
  std::string NotWritableWhy;  // why not, when known
  std::string Refused;         // the folder refused, and why
  std::string RefusedWhy;
  std::string NotMade;         // the data folder that could not be made, and why
  std::string NotMadeWhy;
};
TDataFolderChoice ChooseDataFolder(const std::string& programFolder);
// InitAppFolders on a folder already chosen (tests give one that cannot be
// written, which a test run as root cannot make).
void InitAppFolders(const std::string& programFolder, const TDataFolderChoice& choice);
// ChooseDataFolder for the running program's own folder, decided at the first
// call of a run: the single-instance lock and InitAppFolders() share it.
const TDataFolderChoice& ProgramDataFolderChoice();
void FreeAppState();

// The abort flag lives as long as the process: a check thread the watchdog
// gave up on may still read it after the window and its state are gone.
void SetAbort(bool value);
bool IsAborted();

std::string GetUserAgent();
// Every user-visible text passes through here; it is returned unchanged.
std::string Translate(const std::string& text);

bool IsExcluded(const std::string& url);
void AddExclusion(const std::string& url);
// The addresses not listed yet, added in order and written in one save, so a
// command on many rows does not write (and on a failure wait) once per row.
// An address holding a line break is passed over.
void AddExclusions(const std::vector<std::string>& urls);
// Drops blank lines and the oldest lines beyond 1000, then writes "exclusions.dat";
// a failed write is told to the user, and the list in memory keeps its lines.
bool SaveExclusions();
// Reads "exclusions.dat" into the list, tidied as a save tidies it: a longer
// file keeps its newest 1000 lines.
void LoadExclusions();
