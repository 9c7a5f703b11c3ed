#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Small helpers of the crash-reporting units. They start before the foundation
// library and must not use it; what both need (file retries, zlib, ASCII case)
// lives once in platform/. Nothing here throws: failures answer empty or false.

// Date-time as the system counts it: days since 1899-12-30, local time, the
// fraction being the time of day. 0 means "no time".
double TraceNow();
double TraceEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                           int millisecond);

std::string TraceTrim(std::string_view s);
std::string TraceDigitsOnly(std::string_view s);
int64_t TraceStrToInt(std::string_view s, int64_t defaultValue);
// Appends the path separator ("/" here) unless the path already ends with it.
std::string TraceIncludeBackslash(std::string_view path);
std::string TraceCollapseSpaces(std::string_view s);
std::string TraceRemoveChar(std::string_view s, char c);
// ASCII letters compare without regard to case.
std::string TraceReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText);
int32_t TraceCountOf(std::string_view text, std::string_view sub);
// The pattern holds exactly one "*"; see the definition for the three forms.
std::string TraceWildcardExtract(std::string_view text, std::string_view pattern);
inline std::string TraceIfThen(bool b, const std::string& x, const std::string& y) {
  return b ? x : y;
}
inline int64_t TraceMax(int64_t a, int64_t b) { return a > b ? a : b; }
// "yyyymmddhhnnss"; empty for 0.
std::string TraceDateStamp(double t);
int64_t TraceMinutesSince(double t);
int64_t TraceDaysSince(double t);
// "yyyymmddhhnnsszzz" and a process-wide counter that runs 2, 3, ... 999999, 1, ...
std::string TraceUniqueStamp();
// The user's private temp folder with a trailing "/"; empty when there is none.
std::string TraceTempFolder();

// key=value lines without sections; the first line whose trimmed key matches
// (ASCII case ignored) wins. Empty when the file or key is missing.
std::string TraceIniRead(const std::string& file, std::string_view key);
// Whole-file load: three attempts, waits of 250 and 500 ms. False for a
// missing file (no waits) or when every attempt failed; data is then empty.
bool TraceLoadBytes(const std::string& file, std::string& data);
bool TraceLoadText(const std::string& file, std::string& text);
// Whole-file save as UTF-8 without byte-order mark: four attempts, waits of
// 250, 500 and 250 ms, the file's write permission restored after the first
// failure. Writes a temporary file beside the target and renames it over, so
// a failed save never destroys the old file. A name the file system cannot
// hold fails at once; it is never shortened.
[[nodiscard]] bool TraceSaveText(const std::string& file, std::string_view text);

// CRC-32 (reflected, polynomial EDB88320) of the bytes as unsigned decimal; empty for "".
std::string TraceCrc32Text(std::string_view s);
uint32_t TraceCrc32(std::string_view s);
std::string TraceEncodeWithCheckSum(std::string_view s);
// Empty when the text does not decode or its check part does not match.
std::string TraceDecodeWithCheckSum(std::string_view b);
// XOR with the key repeated; applying it twice gives the text back. An empty
// key leaves the text as it is.
std::string TraceScramble(std::string_view s, std::string_view key);
// zlib stream (raw deflate when there is no zlib header; bytes after the
// stream are ignored); empty on failure or past 512 MiB.
std::string TraceInflate(std::string_view s);
// Cuts the text up to the first TAB, LF or CR off s and answers it.
std::string TraceCutField(std::string& s);

// 12, 16, 24 and 32 step up one size at 144 dpi and two at 192; others unchanged.
int32_t TraceIconSizeForDpi(int32_t size, int32_t dpi);

// Developer assertion: passes the text to the installed handler when the
// condition fails. Without a handler (every user machine) nothing happens.
using TTraceAssertHandler = void (*)(const std::string& text);
void SetTraceAssertHandler(TTraceAssertHandler handler);
void TraceAssert(bool condition, const std::string& text);

// The program's argument vector as main() received it (program first), kept
// for the restart; main() hands it over before anything else.
void TraceSetCommandLine(int argc, const char* const* argv);
// Starts a program with its arguments, never through a shell, in the
// program's folder, with `extraEnv` ("NAME=value") added to its environment.
// True when it started.
[[nodiscard]] bool TraceShellRun(const std::string& file, const std::vector<std::string>& args,
                                 const std::vector<std::string>& extraEnv = {});
// Ends the own process at once with exit code 0: no clean-up, no destructors.
[[noreturn]] void TerminateApplication();
// Starts the program again with the arguments it was given, then ends this
// process at once. Arguments that were quoted on the command line (a
// Key=value argument or one holding a blank) are not passed on: then none is.
// Where the restart program "pelvo" lies beside the program, it is started
// instead, with /restart, /exe="<program>" and, when there are arguments to
// pass on, /param="<them, joined by blanks>".
// The new copy is marked as a restart (TraceStartedByRestart), since this one
// may take a while to end and to let go of its single-instance lock.
[[noreturn]] void RestartApplication();
// Whether RestartApplication started this process. The first call takes the
// mark out of the environment, so nothing this copy starts inherits it; call
// it before any thread is started.
bool TraceStartedByRestart();
// The arguments RestartApplication passes on for a given argument vector
// (program first); exposed so the rule can be checked without restarting.
std::vector<std::string> TraceRestartArguments(const std::vector<std::string>& argv);
