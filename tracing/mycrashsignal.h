#pragma once

#include <cstdint>
#include <string>

// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and std::terminate.
// After such a fault the process cannot go on: the signal handler writes a
// dump of what it can (signal, addresses, back trace, image base, the
// tracer's stacks, the system block) into the private temp folder (the one
// it opened at the start, under a part name renamed when the dump is whole;
// from the handler's first step on, the close signals do nothing in any
// thread, within kMyCrashRecordSeconds; a close signal left to its default
// ends the process as it does, unless a crash came first), starts
// the program again as a reporter with "--crash-report=<dump>" and ends with
// exit code 0. The reporter writes the error log and shows the dialog with
// Continue disabled, unless the program's handler continues by itself: then
// Continue (and the countdown) ends the reporter, and the program's frozen
// limit ends it at the latest. std::terminate reports in-process and ends
// with 0.
// Without a private temp folder, or before reports are enabled (no window
// could show one), no dump is written and the signal ends the process as it
// would without the handler.

// A crash record is written within this; a process still at it then ends
// without leaving one.
inline constexpr int kMyCrashRecordSeconds = 20;

// Installs both handlers and the main thread's alternate signal stack (the
// other threads the programs start arm theirs, MyPlatform_ArmSignalStack; a
// thread without one has the handler move to a spare stack).
void MyCrash_InstallHandlers();
// Kept for the signal handler, which must not take locks.
void MyCrash_SetErrorLogFile(const std::string& name);
void MyCrash_SetTerminateSilently();
// Once the application object exists: a report can be shown from then on. A
// start that fails before (no display) ends with the toolkit's own message.
void MyCrash_EnableReports();

// Whether the process of this user, while it lives, has begun a crash record
// that no reporter has yet: its record, part-named while it is written and
// whole until the process has started its reporter, lies in the private temp
// folder.
bool MyCrash_HoldsRecord(int32_t pid);
// Whether a thread of the process has entered the fatal-signal handler: true
// from its first system call on (the handler names its thread), before its
// record exists.
bool MyCrash_InHandler(int32_t pid);
// Removes the part-named record that an ended process left cut short.
void MyCrash_DropCutRecord(int32_t pid);

// The reporter's side: the dump path when the arguments ask for a report.
bool MyCrash_IsReporterCall(int argc, const char* const* argv, std::string& dumpPath);
// The reporter starts with the close signals held back: one that waits was
// meant for the crashed program. Drops those and lets later ones end it.
void MyCrash_OpenReporterToCloseSignals();
// The crashed program's handler settings, as its dump keeps them.
struct TMyCrashReporterSettings {
  bool autoContinue = false;  // its crash dialog continues by itself
  int32_t limitSeconds = 0;   // its frozen-program limit; 0: none
};
// Builds the error log from a dump (deleted afterwards), writes it to the
// error-log file named in the dump and answers it; empty when the dump
// cannot be read. Only a dump that this user's program can have written is
// read: a 0600 file of this user in a private folder, not through a link. The
// error log it names is written only when it is the error log of a data
// folder that nobody else can write.
std::string MyCrash_ReportFromDump(const std::string& dumpPath,
                                   TMyCrashReporterSettings* settings = nullptr);
// The dump's parts, exposed for the rules of the report.
std::string MyCrash_SignalName(int signal);
std::string MyCrash_SignalMessage(int signal, unsigned long long address,
                                  unsigned long long faultAddress);
