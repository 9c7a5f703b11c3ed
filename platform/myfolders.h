#pragma once

#include <string>

// Folders of the XDG layout. Every answer is without a trailing "/" and empty
// when it cannot be found or made.

// The XDG layout holds relative folder names invalid: a relative
// $XDG_CONFIG_HOME, $XDG_CACHE_HOME, $XDG_DATA_HOME, $XDG_STATE_HOME or
// $XDG_RUNTIME_DIR is removed from the environment, and relative entries from
// $XDG_CONFIG_DIRS and $XDG_DATA_DIRS. Qt reads them as well and would make
// folders below the working folder, so each program calls this first in
// main, before Qt or a second thread runs.
void MyPlatform_DropRelativeXdgFolders();
// $HOME, else the password database's home folder.
std::string MyPlatform_HomeFolder();
// $XDG_CONFIG_HOME when absolute, else ~/.config (roaming and local app data).
std::string MyPlatform_ConfigFolder();
// $XDG_CACHE_HOME when absolute, else ~/.cache.
std::string MyPlatform_CacheFolder();
// The user's private temp folder, mode 0700 and owned by the user:
// $XDG_RUNTIME_DIR when it is such a folder, else ~/.cache/korvel/tmp (made
// 0700 on first use; none where "korvel" there is another user's or others
// can write it, nor in a cache home of another user than this one or root).
// Never a fixed name in the shared /tmp.
std::string MyPlatform_PrivateTempFolder();
// The running program file's folder (/proc/self/exe).
std::string MyPlatform_ExeFolder();
// The running program file's full path.
std::string MyPlatform_ExePath();
