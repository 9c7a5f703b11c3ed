#pragma once

// Opening a bookmark's address in the browser it came from, and finding the
// bookmark in that browser's bookmark manager.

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
// ftp or ftps address or a local address of a plain, non-executable file, or
// of no file at all (the desktop's opener then tells it missing).
bool ShellOpenAllowed(const std::string& address);

// The browser of `source` opens the address, passed as one argument; a file
// source's address goes to the desktop. An address that begins with "-"
// would be read as a switch and is refused; so is a file source's address
// that ShellOpenAllowed refuses. The user is told of every refusal.
void OpenInBrowser(const std::string& source, const std::string& address);

// True where keystrokes can reach other programs (Qt on X11 with XTest).
bool BrowserKeysAvailable();

// Brings the running browser of `source` to the front and makes its bookmark
// manager search the address, by keystrokes and clipboard pastes; the user's
// clipboard text is put back once the browser has pasted. Tells the user when
// the source has no browser, the browser does not run or is minimised. Where
// keys cannot reach other programs, the search text is left on the clipboard
// and the user is told to paste it into the bookmark manager.
void FindInBrowser(const std::string& source, const std::string& name, const std::string& address);
