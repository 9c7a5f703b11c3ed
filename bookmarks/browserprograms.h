#pragma once

// Where the browsers' programs are installed: first the vendor packages under
// /opt, then the distribution's places under /usr. Each answers the program
// file, or "" when none is found.

#include <string>

std::string FindChromeExe();
std::string FindEdgeExe();
std::string FindFirefoxExe();
std::string FindBraveExe();
std::string FindVivaldiExe();

// Tests put the /opt and /usr trees under a folder of their own; "" is the
// real root.
void BrowserPrograms_SetRoot(const std::string& root);
