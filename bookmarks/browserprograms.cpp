/*
 * Finds each browser's installed program by trying a fixed list of folder and file-name pairs in
 * order, joining each folder to gRoot and answering the first recursive match. The same place
 * tables feed kBrowsers, which ties each source to its short name, running program names, a member
 * pointer into RAAA and its find function. BrowserProgramOf looks a source up there, and
 * IsTypicalProgramName matches a path's file name against that entry's names and places. A root
 * set once applies to every search after it.
 */
#include "bookmarks/browserprograms.h"

#include <span>

#include "bookmarks/bookmarkfile.h"
#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "tracing/mytrace.h"

namespace {

// Joined to each table folder by plain concatenation, so "" leaves the tables' absolute paths
// unchanged.
std::string gRoot;

// The first root (/opt) is searched before the second (/usr).
std::string FindFirst(std::span<const TProgramPlace> places) {
  for (const TProgramPlace& p : places) {
    const std::string folder = gRoot + p.Folder;
    // A missing folder is skipped rather than searched, and an empty match moves on to the next
    // place, so "" comes back only once every place has failed.
    if (!MyDir_Exists(folder)) continue;
    std::string found = MyFile_FindRecursive(folder, p.File);
    if (!found.empty()) return found;
  }
  return {};
}

// Within /usr/bin the -stable name is tried before the plain one.
constexpr TProgramPlace kChromePlaces[] = {{"/opt/google/chrome", "chrome"},
                                           {"/usr/bin", "google-chrome-stable"},
                                           {"/usr/bin", "google-chrome"}};
constexpr TProgramPlace kEdgePlaces[] = {{"/opt/microsoft/msedge", "msedge"},
                                         {"/usr/bin", "microsoft-edge-stable"},
                                         {"/usr/bin", "microsoft-edge"}};
constexpr TProgramPlace kFirefoxPlaces[] = {{"/opt/firefox", "firefox"},
                                            {"/usr/lib/firefox-esr", "firefox-esr"},
                                            {"/usr/lib/firefox", "firefox"}};
constexpr TProgramPlace kBravePlaces[] = {{"/opt/brave.com/brave", "brave"},
                                          {"/usr/bin", "brave-browser"}};
constexpr TProgramPlace kVivaldiPlaces[] = {{"/opt/vivaldi", "vivaldi"}};

}  // namespace

void BrowserPrograms_SetRoot(const std::string& root) { gRoot = root; }

std::string FindChromeExe() {
  MY_TRACE("FindChromeExe");
  return FindFirst(kChromePlaces);
}

std::string FindEdgeExe() {
  MY_TRACE("FindEdgeExe");
  return FindFirst(kEdgePlaces);
}

std::string FindFirefoxExe() {
  MY_TRACE("FindFirefoxExe");
  return FindFirst(kFirefoxPlaces);
}

std::string FindBraveExe() {
  MY_TRACE("FindBraveExe");
  return FindFirst(kBravePlaces);
}

std::string FindVivaldiExe() {
  MY_TRACE("FindVivaldiExe");
  return FindFirst(kVivaldiPlaces);
}

namespace {
// Each entry's Places span is the same table its Find function walks, so IsTypicalProgramName
// accepts exactly the names the search can return. ProgramNames slots left out of an initializer
// are nullptr.
const TBrowserProgram kBrowsers[] = {
    {kSourceChrome, "Chrome", {"chrome"}, &RAAA::ExeChrome, FindChromeExe, kChromePlaces},
    {kSourceEdge, "Edge", {"msedge"}, &RAAA::ExeEdge, FindEdgeExe, kEdgePlaces},
    {kSourceBrave, "Brave", {"brave"}, &RAAA::ExeBrave, FindBraveExe, kBravePlaces},
    {kSourceVivaldi, "Vivaldi", {"vivaldi-bin"}, &RAAA::ExeVivaldi, FindVivaldiExe, kVivaldiPlaces},
    {kSourceFirefox,
     "Firefox",
     {"firefox", "firefox-esr", "firefox-bin"},
     &RAAA::ExeFirefox,
     FindFirefoxExe,
     kFirefoxPlaces},
};
}  // namespace

const TBrowserProgram* BrowserProgramOf(const std::string& source) {
  for (const TBrowserProgram& b : kBrowsers)
    if (source == b.Source) return &b;
  return nullptr;
}

bool IsTypicalProgramName(const TBrowserProgram& browser, const std::string& path) {
  // rfind gives npos for a path with no '/', and npos + 1 wraps to 0, so the whole path is the
  // name; "/opt/vivaldi/vivaldi-bin" gives "vivaldi-bin". The table names are all lower case, so
  // only the path side is lowered.
  const std::string lower = MyLowerCase(path.substr(path.rfind('/') + 1));
  for (const char* name : browser.ProgramNames)
    if (name && lower == name) return true;
  // What the search finds is typical too, though it may be a script that starts
  // the program under another name.
  for (const TProgramPlace& p : browser.Places)
    if (lower == p.File) return true;
  return false;
}
