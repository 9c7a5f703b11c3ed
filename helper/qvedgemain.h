#pragma once

#include <cstdint>
#include <string>

// The task of this run, from the exchange file (emptied at exit).
extern std::string HandOffIniPath;
extern bool DeveloperMode;
extern std::string HandOffCacheDir;
extern std::string HandOffUrl;

// How long a run waits for the navigation and then for the page's HTML.
extern int32_t QVEdgeNavigationMs;
extern int32_t QVEdgeHtmlMs;

// Before the application object exists: background runs (an exchange file on
// the command line) use the offscreen platform, so they need no display and
// never show a window; root cannot run the browser engine's sandbox.
void QVEdge_PrepareProcess();

// Reads the exchange file named by cmd= (developer mode: "qvedge_dev.ini" in
// the program folder). Without the file the run ends here with exit code 0.
void ReadHandOffIni();

// Tells the user, or in background mode (where no box could be seen or
// answered) writes the text to stderr.
void QVEdge_Info(const std::string& text);

// ReadHandOffIni, the browser set-up and the main window; runs the event loop.
int QVEdge_Run();

// Empties the globals above.
void QVEdge_Clear();
