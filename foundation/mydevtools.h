#pragma once

#include <string>

// Developer-machine tooling. The developer machine is recognised by its
// folder ~/mysys holding "korvel_dlog.exe" and "korvel.ini"; no user machine
// has it, and there every routine here is silent except MyTestBuildHook,
// which acts only with its switch.

// The library start-up's steps for these units: the development-environment
// cache and the debug log (an empty list, and a note whether the viewer exists).
void MyDevTools_Start();
void MyDevTools_Stop();

bool MyIsDevPC();
// The maker's own marker file "Telmo-PC.txt" in the home folder.
bool MyIsDevPCMarker();
// Whether the viewer of the debug log was there at start-up.
bool MyDebugLogViewerFound();

// With testbuild="<text>" on the command line: writes the text as the whole
// content of "<program>.testbuild" beside the program and ends the process
// at once with exit code 0. Without the key nothing happens.
void MyTestBuildHook();
// The name of that file for the running program.
std::string MyTestBuildFileName();

// The code map is appended by the build (a post-link step), so there is
// nothing to offer at run time: this does nothing.
void MyEmbedMapFile(bool force);

// Whether the program runs on the developer machine while the development
// environment (Qt Creator) is open: asked once, at the library's start-up,
// then cached. Off the developer machine it answers false without looking.
bool MyIsUnderIDE();
// How MyIsUnderIDE looks for the environment's window; the GUI library sets
// it (MyDevToolsGui_Install) before the units start. Without it: not open.
using TMyIdeWindowTest = bool (*)();
void MyDevTools_SetIdeWindowTest(TMyIdeWindowTest test);
// The development environment's cached answer (-1 unknown, 0 or 1).
int MyIsUnderIDECacheValue();
void MySetIsUnderIDECache(int value);

// On the developer machine with its marker file only: when `source` differs
// from the copy named `fileName` in the program folder, that copy is replaced
// and the program restarted; a missing source is told. Anywhere else nothing.
void MyDevRefreshLibrary(const std::string& source, const std::string& fileName);
// The loader library's source named by "Webview2loaderDll" in the developer ini.
std::string MyDevLoaderLibrarySource();
