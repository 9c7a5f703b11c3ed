#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/mywinapi.h"

// ---- Locks and deadlines ------------------------------------------------------

// The library's one process-wide re-entrant lock. It lives for the whole run and
// is never destroyed, so no thread can take a freed lock during exit.
TMyCriticalSection& MyToolLock();

// Where a TMyTimeout reads the time: milliseconds that never go back.
using TMyTickSource = uint64_t (*)();

// A deadline several threads may arm, clear and test; each call is atomic.
class TMyTimeout {
 public:
  // `now` replaces the boot clock (for tests); null means the system's tick counter.
  explicit TMyTimeout(TMyTickSource now = nullptr);
  TMyTimeout(const TMyTimeout&) = delete;
  TMyTimeout& operator=(const TMyTimeout&) = delete;

  void Clear();
  void SetSeconds(int32_t n);       // n < 1 counts as 120
  void SetMilliseconds(int32_t n);  // n < 1 counts as 500
  bool IsExpired();
  int64_t Deadline();  // 0: not armed

 private:
  uint64_t Now() const;

  int64_t FDeadline = 0;
  TMyCriticalSection FLock;
  TMyTickSource FNow;
};

bool MyIsMainThread();

// Waits at least n ms (n < 1 counts as 1). On the main thread pending Qt events
// are processed between 1 ms sleeps, so handlers may run inside it.
void MyDelay(int32_t n);
// Main thread: runs the event loop until `done` answers true, asking it every
// pollMs after handing out the posted events, or until maxMs have passed
// (negative: no bound). The thread sleeps in the loop meanwhile instead of
// spinning. Answers `done` at the end.
bool MyWaitFor(const std::function<bool()>& done, int32_t maxMs, int32_t pollMs = 10);

// ---- Start-up and process-wide values -----------------------------------------

// Only the first call does anything; MyTool_Stop undoes it.
void MyTool_Start();
void MyTool_Stop();

// True when both developer marker files exist in ~/mysys at start-up.
extern bool MyDevPC;
// MyBeep sounds only while this is true; set at start-up.
extern bool MyBeepOn;
// Shared by all threads, changed only under MyToolLock; 1 after start-up.
extern int32_t MyUniqueCounter;

// prefix + local time "yyyymmddhhnnsszzz" + a counter that runs 2..999999, 1, 2...
std::string MyUniqueId(std::string_view prefix);

// Ends the own process at once with the exit code (0 unless told): no
// clean-up, no saving.
[[noreturn]] void MyTerminateNow(int exitCode = 0);

// ---- Keyboard state and beep --------------------------------------------------

// The GUI target installs these (foundation/gui/mykeystate.h); without a GUI the
// keys read as up and the beep is silent.
struct TMyKeyStateHooks {
  bool (*ShiftDown)() = nullptr;
  bool (*CtrlDown)() = nullptr;
  bool (*AltDown)() = nullptr;
  void (*Beep)() = nullptr;
};
void MyKeyState_SetHooks(const TMyKeyStateHooks& hooks);

bool MyShiftDown();
bool MyCtrlDown();
bool MyAltDown();
void MyBeep();

// ---- Command line -------------------------------------------------------------

// Rebuilds the one command-line text the parsers below expect from argv: the
// program path in quotes, each Key=value argument with its value in double
// quotes, any other argument holding a blank quoted whole.
std::string MyCmdLine_FromArgs(const std::vector<std::string>& args);
// Stores MyCmdLine_FromArgs(argv) as the process's command line.
void MyCmdLine_Set(int argc, char* argv[]);
// The stored command line (empty until MyCmdLine_Set).
std::string MyCmdLine();

// Takes key="value" out of `text` and answers value (see the routine's notes).
std::string MyGetKeyValue(std::string& text, std::string key);
// Tests for and removes the switch "/name" or "-name" (ASCII case ignored).
bool MyCmdLine_Switch(std::string& text, std::string name);
