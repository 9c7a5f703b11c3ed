#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Paths are UTF-8 and use "/" as the separator; nothing here touches the disk.
// The "Backslash" routines keep their names but work with "/".

// Empty gives "/"; else the path with one "/" at the end.
std::string MyPath_IncludeBackslash(std::string_view path);
// The path without any trailing "/" (all of them).
std::string MyPath_ExcludeBackslash(std::string_view path);
// Web paths: empty gives "/"; else one "/" at the end.
std::string MyPath_IncludeSlash(std::string_view path);
std::string MyPath_ExcludeSlash(std::string_view path);
std::string MyPath_RemoveLeadingSlashes(std::string_view path);

// The program file's folder, with a trailing "/".
std::string MyPath_AppDir();

// Shell folder ids that have a counterpart here.
constexpr int32_t CSIDL_PERSONAL = 5;        // ~/Documents when present, else ~
constexpr int32_t CSIDL_APPDATA = 26;        // $XDG_CONFIG_HOME or ~/.config
constexpr int32_t CSIDL_LOCAL_APPDATA = 28;  // the same folder
constexpr int32_t CSIDL_PROFILE = 40;        // ~
// The folder without a trailing "/", or empty for an id without counterpart.
std::string MySpecialFolder(int32_t id);
std::string MyAppDataFolder();
// The user's private temp folder (mode 0700), with a trailing "/"; empty when
// none can be made.
std::string MyPath_TempFolder();

// The portable form replaces the program drive's letter by "$". Program paths
// here have no drive letter, so these change only Windows-style text when the
// program path given has one; the overloads with programPath are the rule itself.
std::string MyPath_ToPortable(std::string_view path);
std::string MyPath_FromPortable(std::string_view path);
std::string MyPath_ToPortable(std::string_view path, std::string_view programPath);
std::string MyPath_FromPortable(std::string_view path, std::string_view programPath);

// A "file://" address as a local path: file:///home/u/a%20b.htm#top gives
// /home/u/a b.htm, file://localhost/etc/x gives /etc/x. Fragment and query go
// first, by the rules of myurlrules.h, so file:///home/u/C#/x.htm keeps its "#".
// Percent-escapes are decoded, and a "%20", "%23" or "%26" left after that (an
// address encoded twice) once more. Windows forms stay text: file:///C:/a.htm
// gives C:\a.htm, file://server/share/a.htm gives \\server\share\a.htm, and a
// plain drive path c:/dir/a.htm gives c:\dir\a.htm. Anything else comes back
// unchanged.
std::string MyPath_FromFileUrl(std::string_view text);
// The one file a file address ("file:///…", "file://localhost/…") names, read as
// a browser reads it; the check and every opening take this reading. The
// fragment starts at the first "#" and the query at the first "?" before it, so
// file:///d/x.htm#p=3 names /d/x.htm and file:///d/C%23/x.htm names /d/C#/x.htm.
// Only where that names nothing and the path taken whole names a file or
// folder is the whole path the file: file:///d/C#/x.htm names /d/C#/x.htm when
// there is no /d/C. Dot segments fold in the text before any file is looked at
// (an escaped dot is a dot), so a ".." never climbs out of a link's target;
// then escapes are decoded once ("%00" stays). Empty for any other address.
std::string MyPath_OfFileUrl(std::string_view url);
// A file address that MyPath_OfFileUrl reads back as this absolute path: its
// "%", "#" and "?" escaped, as a browser writes them.
std::string MyPath_ToFileUrl(std::string_view path);
// The one file a local address names, for the check and for every opening: a
// file address as MyPath_OfFileUrl reads it; an absolute path with its dot
// segments folded in the text, as the file address the desktop is handed reads.
// Empty for anything else.
std::string MyPath_OfLocalAddress(std::string_view address);
