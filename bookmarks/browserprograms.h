#pragma once

// Where the browsers' programs are installed: first the vendor packages under
// /opt, then the distribution's places under /usr. Each answers the program
// file, or "" when none is found.

#include <array>
#include <span>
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

// A file name the search looks for below a folder.
struct TProgramPlace {
  const char* Folder;
  const char* File;
};

// One browser source's program: the short name of the menus and messages, the
// names its running program has, the setting that keeps its path, its search
// and the places the search looks at, first first (whose file is the one shown).
struct TBrowserProgram {
  const char* Source;
  const char* ShortName;
  std::array<const char*, 3> ProgramNames;
  std::string RAAA::*Exe;
  std::string (*Find)();
  std::span<const TProgramPlace> Places;
};

// nullptr for a source that is no browser.
const TBrowserProgram* BrowserProgramOf(const std::string& source);
// Whether the file name of the path is one of the program's usual names or
// one its search looks for, compared in lower case.
bool IsTypicalProgramName(const TBrowserProgram& browser, const std::string& path);
