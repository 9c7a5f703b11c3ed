#pragma once

// Where the browsers' programs are installed: first the vendor packages under
// /opt, then the distribution's places under /usr. Each answers the program
// file, or "" when none is found.

#include <array>
#include <string>

#include "bookmarks/appstate.h"

std::string FindChromeExe();
std::string FindEdgeExe();
std::string FindFirefoxExe();
std::string FindBraveExe();
std::string FindVivaldiExe();

// Tests put the /opt and /usr trees under a folder of their own; "" is the
// real root.
void BrowserPrograms_SetRoot(const std::string& root);

// One browser source's program: the short name of the menus and messages, the
// usual names of its program file (the first is the one shown), the setting
// that keeps its path and its search.
struct TBrowserProgram {
  const char* Source;
  const char* ShortName;
  std::array<const char*, 3> ProgramNames;
  std::string RAAA::*Exe;
  std::string (*Find)();
};

// nullptr for a source that is no browser.
const TBrowserProgram* BrowserProgramOf(const std::string& source);
// Whether the file name of the path is one of the program's usual names,
// compared in lower case.
bool IsTypicalProgramName(const TBrowserProgram& browser, const std::string& path);
