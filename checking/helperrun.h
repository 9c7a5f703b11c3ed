#pragma once

// The retry of a failed address through the helper program `qvedge`: the
// task goes out in an exchange file in the private temp folder, the helper is
// started with "/cmd=" and that path, and its answer comes back in the same
// file once the marker file (the path with ".done" added) exists. Also the
// helper's cache folders and the ending of stray helper processes.

#include <cstdint>
#include <string>

// How long a check thread waits for the marker (60 s; tests shorten it).
extern int32_t HelperWaitMs;

// A check run starts: each kind of helper failure is told again, once.
void ResetHelperMessages();

// The helper program beside the main program.
std::string HelperProgramPath();

// Writes the task's exchange file: configdir, tempdir, cachedir and url.
bool WriteHelperTask(const std::string& iniPath, const std::string& cacheDir,
                     const std::string& url);
// Reads an answer: "Statuscode", "UrlAfterCheck" and the page packed in "Mem"
// (Base64 of checksum, ":" and page; the checksum is dropped).
void ReadHelperAnswer(const std::string& iniPath, int32_t& statusCode, std::string& finalUrl,
                      std::string& body);

// One helper run for the address; blocks the calling check thread for at most
// HelperWaitMs, less when the run is aborted or the helper ended. False, with
// status 0 and empty texts, when no answer came: at once when the task cannot
// be written, the helper cannot be started or it ended without an answer,
// each told once per check run (not a helper that ended a load at its memory
// bounds, nor one still loading when the wait runs out).
bool CheckWithHelper(const std::string& url, int32_t& statusCode, std::string& finalUrl,
                     std::string& body);

// Deletes the helper's cache folders: all, or those at least 3 whole minutes
// old. Plain files and links in the cache folder stay. A removal handed to the
// background before is finished first.
void CleanHelperCache(bool bAll);
// The same with bAll, for the end of a check run: the folders there are now
// are removed on a thread of its own, so the window goes on answering while
// a run's worth of browser profiles goes; the next CleanHelperCache (a helper
// run's, the close's) waits for it to finish.
void CleanHelperCacheInBackground();
// Waits until a removal handed to the background has finished.
void FinishHelperCacheCleaning();

// Ends the running helpers of this program folder whose task lies in this
// copy's temp folder (main thread; no check running, or the helpers' starts
// stopped): those of copies on other data folders and the helpers' crash
// reporters go on. A helper that has begun its crash record (its handler
// entered, also before the record's file exists) is left to finish it and
// start its reporter, within the record's own limit; any other that does
// not end when asked is ended by force after 2 seconds.
void KillHelperProcesses();
// The close's first step before it ends the helpers: once this returns no
// helper is being started (its task written, its folders made) and none
// will be, so that ending them leaves none behind and nothing writes into
// temp or edgedata after. A window that is made lets them start again.
void StopHelperStarts(bool stopped);
