#pragma once

// Opening a bookmark's address in the browser it came from, and the search
// text the bookmark manager is given for it.

#include <string>

struct TBrowserOfSource {
  std::string ShortName;  // "Chrome", "Edge", ...; empty for a file source
  std::string ProgramFile;
};
TBrowserOfSource BrowserOfSource(const std::string& source);

// Letters, digits, "." "/" ":" only, "%XX" dropped, blanks collapsed, at most
// 200 characters ending on a whole word.
std::string MakeSearchText(const std::string& text);

// A file source's address goes to the desktop only when it is an http, https,
// ftp or ftps address or a file address of a plain, non-executable file.
bool ShellOpenAllowed(const std::string& address);

// The browser of `source` opens the address, passed as one argument; a file
// source's address goes to the desktop. An address that begins with "-"
// would be read as a switch and is refused.
void OpenInBrowser(const std::string& source, const std::string& address);
