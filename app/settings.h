#pragma once

// "morvane.ini" in the data folder: read into the application state and the
// main window at start, written back at close; and the per-user note of where
// the program is installed (~/.config/korvel/morvane.conf, key "setuppath"),
// which stands for the registry value of the system's first platform.

#include <string>

std::string SettingsFileName();
// Needs frmMain (its source box) for the stored source.
bool LoadSettings();
void SaveSettings();

// The running program file; tests put a fake one in place ("" is the real one).
void Settings_SetProgramPath(const std::string& path);
std::string Settings_ProgramPath();

// Writes "setuppath" unless the folder it names already holds this program
// or a ".map" file stands beside the program. Not in portable mode.
void WriteSetupPath();
std::string ReadSetupPath();
