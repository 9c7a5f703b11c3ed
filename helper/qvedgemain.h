#pragma once

#include <cstdint>
#include <string>

// The task of this run, from the exchange file (emptied at exit). The config
// folder is the main program's data folder, where its error log lies.
extern std::string HandOffIniPath;
extern bool DeveloperMode;
extern std::string HandOffConfigDir;
extern std::string HandOffCacheDir;
extern std::string HandOffUrl;

// How long a run waits for the navigation and then for the page's HTML.
extern int32_t QVEdgeNavigationMs;
extern int32_t QVEdgeHtmlMs;
// Past this much memory of the helper's process tree (the helper and the
// browser engine's processes, shared pages split between them) the load is
// ended. A plain page takes about 160 MB.
extern int64_t QVEdgeMemoryLimitKB;
// The script heap of each page, in MB: a script that hoards memory ends its
// own renderer there.
extern const int32_t QVEdgeScriptHeapMB;

// Before the application object exists: background runs (an exchange file on
// the command line) use the offscreen platform, so they need no display and
// never show a window, and keep the engine's informational log to themselves;
// root cannot run the browser engine's sandbox; every page's script heap is
// bounded.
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
