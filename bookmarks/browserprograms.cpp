#include "bookmarks/browserprograms.h"

#include <initializer_list>

#include "bookmarks/bookmarkfile.h"
#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "tracing/mytrace.h"

namespace {

std::string gRoot;

struct Place {
  const char* folder;
  const char* file;
};

// The first root (/opt) is searched before the second (/usr).
std::string FindFirst(std::initializer_list<Place> places) {
  for (const Place& p : places) {
    const std::string folder = gRoot + p.folder;
    if (!MyDir_Exists(folder)) continue;
    std::string found = MyFile_FindRecursive(folder, p.file);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace

void BrowserPrograms_SetRoot(const std::string& root) { gRoot = root; }

std::string FindChromeExe() {
  MY_TRACE("FindChromeExe");
  return FindFirst({{"/opt/google/chrome", "chrome"},
                    {"/usr/bin", "google-chrome-stable"},
                    {"/usr/bin", "google-chrome"}});
}

std::string FindEdgeExe() {
  MY_TRACE("FindEdgeExe");
  return FindFirst({{"/opt/microsoft/msedge", "msedge"},
                    {"/usr/bin", "microsoft-edge-stable"},
                    {"/usr/bin", "microsoft-edge"}});
}

std::string FindFirefoxExe() {
  MY_TRACE("FindFirefoxExe");
  return FindFirst({{"/opt/firefox", "firefox"},
                    {"/usr/lib/firefox-esr", "firefox-esr"},
                    {"/usr/lib/firefox", "firefox"}});
}

std::string FindBraveExe() {
  MY_TRACE("FindBraveExe");
  return FindFirst({{"/opt/brave.com/brave", "brave"}, {"/usr/bin", "brave-browser"}});
}

std::string FindVivaldiExe() {
  MY_TRACE("FindVivaldiExe");
  return FindFirst({{"/opt/vivaldi", "vivaldi"}});
}

namespace {
const TBrowserProgram kBrowsers[] = {
    {kSourceChrome, "Chrome", {"chrome"}, &RAAA::ExeChrome, FindChromeExe},
    {kSourceEdge, "Edge", {"msedge"}, &RAAA::ExeEdge, FindEdgeExe},
    {kSourceBrave, "Brave", {"brave"}, &RAAA::ExeBrave, FindBraveExe},
    {kSourceVivaldi, "Vivaldi", {"vivaldi-bin"}, &RAAA::ExeVivaldi, FindVivaldiExe},
    {kSourceFirefox,
     "Firefox",
     {"firefox", "firefox-esr", "firefox-bin"},
     &RAAA::ExeFirefox,
     FindFirefoxExe},
};
}  // namespace

const TBrowserProgram* BrowserProgramOf(const std::string& source) {
  for (const TBrowserProgram& b : kBrowsers)
    if (source == b.Source) return &b;
  return nullptr;
}

bool IsTypicalProgramName(const TBrowserProgram& browser, const std::string& path) {
  const std::string lower = MyLowerCase(path.substr(path.rfind('/') + 1));
  for (const char* name : browser.ProgramNames)
    if (name && lower == name) return true;
  return false;
}
