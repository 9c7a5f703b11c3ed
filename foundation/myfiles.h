#pragma once

#include <cstdint>
#include <iosfwd>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/mydatetime.h"
#include "foundation/mystringlist.h"

// The library's file routines. They answer false or an empty result instead of
// throwing, take MyToolLock around disk work, and retry loads, saves and
// deletes after fixed waits. After a failure MyFile_LastError names the cause.
//
// Saves and copies write a temporary file beside the target and rename it over
// the target, so a failed save or copy leaves the old file whole. A file name
// the file system cannot hold fails; it is never shortened.

bool MyDir_Exists(const std::string& folder);
// Missing folders are made 0700; new files are 0600 (see MyPlatform_WriteFileAtomic).
bool MyDir_Force(const std::string& folder);
// Closes a file or folder of this user to everyone else (the group's and
// others' bits go, the owner's stay); with withFiles also every plain file
// directly in the folder. Links are left alone.
bool MyFile_MakePrivate(const std::string& name, bool withFiles = false);
// Why the folder cannot hold this user's data, empty when it can: it must be a
// folder of this user that nobody else can write (a program folder may be
// root's as well). Looser bits of this user's folder are taken first: all the
// group's and others' bits, for a program folder only their write bits.
std::string MyDir_Claim(const std::string& folder, bool programFolder = false);
// A folder the program keeps for itself: a real folder of this user, closed to
// everyone else, made when missing. A link, a file or another user's folder in
// its place is removed first. False when such a thing is still there; a
// folder that merely could not be made answers true (writes in it fail later).
bool MyDir_ForceOwn(const std::string& folder);
// Whether the folder is a real folder of this user (not a link), whatever its
// bits; when not, MyFile_LastError tells what stands there.
bool MyDir_IsOwn(const std::string& folder);
// A file the program reads from a folder of its own: left as it is when it is
// a plain file of this user, judged by what an open that follows no link finds.
// A link, another user's file or anything else in its place goes (a folder is
// moved aside to name + ".aside", as it may hold this user's files) and an
// empty file of this user is made anew. `replaced` tells what stood there,
// empty when nothing did; false when it is still there (a file that merely
// could not be made anew answers true).
bool MyFile_ForceOwn(const std::string& name, std::string& replaced);
// Whether a file can be made in the folder (one is made and removed again).
bool MyDir_CanWrite(const std::string& folder);
// Files not to be read this run (the program's own files that proved not to
// be its user's in a folder where they cannot be replaced): every load of
// these exact names fails as for a file that cannot be read. Replaces the
// names given before.
void MyFile_SetUnread(const std::vector<std::string>& names);
bool MyFile_IsUnread(const std::string& name);
// Removes what saves cut short left in the folder; only while no save runs there.
int32_t MyDir_RemoveStrayTemps(const std::string& folder);

// A name holding "*" is a pattern ("*" and "?", ASCII case ignored) over the
// last path element: true when some non-folder entry matches.
bool MyFile_Exists(const std::string& name);
void MyFile_SetReadOnly(const std::string& name, bool on);
bool MyFile_Date(const std::string& name, TDateTime& out);
int64_t MyFile_Size(const std::string& name);

bool MyFile_Delete(const std::string& name);
bool MyFile_DeleteIfOlder(const std::string& name, int32_t days);
// With ask false: whether the file is gone (a missing file answers true). With
// ask true: the result of the last delete attempt (a missing file answers false),
// asking "Try again?" through the ui hooks while the file stays.
bool MyFile_DeleteRetry(const std::string& name, bool ask);
[[nodiscard]] bool MyFile_Copy(const std::string& source, const std::string& target);
// Symbolic links inside the tree are removed, never followed; "/" is refused.
// The folder itself goes only when removeSelf and its path is absolute.
bool MyDir_DeleteTree(const std::string& folder, bool removeSelf);

// Full path of the first file in folder (or below it) whose name equals name,
// case ignored, one trailing "." of name dropped; empty when none. Entries are
// visited in name order, and linked folders are not entered.
std::string MyFile_FindInDir(const std::string& folder, const std::string& name);
std::string MyFile_FindRecursive(const std::string& folder, const std::string& name);

bool MyFile_LoadString(const std::string& name, std::string& out);
// MyFile_LoadString of a file that holds at most limit bytes as it is opened;
// a larger one is not read: false, with tooLarge set.
bool MyFile_LoadStringUpTo(const std::string& name, std::string& out, int64_t limit,
                           bool& tooLarge);
std::string MyFile_ReadString(const std::string& name);
// The whole of a plain file of this user's own, opened without following a
// link and whatever its bits; anything else is not read (false). One attempt.
bool MyFile_LoadOwnString(const std::string& name, std::string& out);
// MyFile_LoadOwnString of a file that holds at most limit bytes; no more than
// one byte past the limit is read of a larger one: false, with tooLarge set.
bool MyFile_LoadOwnStringUpTo(const std::string& name, std::string& out, int64_t limit,
                              bool& tooLarge);
bool MyFile_LoadHead(const std::string& name, std::string& out, int32_t n);
[[nodiscard]] bool MyFile_SaveString(const std::string& name, const std::string& data,
                                     bool useLock);
[[nodiscard]] bool MyFile_SaveText(const std::string& name, const std::string& text, bool withBom);
bool MyFile_LoadText(const std::string& name, std::string& out);
std::string MyFile_ReadText(const std::string& name);
void MyFile_LoadLines(const std::string& name, TStringList& list);

void MyStringToStream(std::stringstream& stream, const std::string& bytes);
void MyStreamToString(std::string& out, std::istream& stream);

// Why the last failing file routine on this thread failed.
std::string MyFile_LastError();
// MyFile_LastError without the path it names: the cause alone.
std::string MyFile_LastCause();

// Answers ok. A failed save (ok false) is told to the user: `text`, the file
// and why the last file routine on this thread failed. Each file is told once
// until a save of it works again, so a save repeated at every source change
// and at close does not tell the same failure again and again.
bool MyFile_ReportSave(bool ok, const std::string& text, const std::string& file);

// The waits between attempts go through this (tests record them instead of
// sleeping); null restores the real sleep.
using TMyFileWait = void (*)(int32_t ms);
void MyFile_SetWaitHook(TMyFileWait wait);
