/*
 * Decides whether the process runs on the developer machine and, only there, sends tracer
 * assertions and appended text to the developer's log file and viewer. TraceDebug_Start stores
 * that answer in an atomic flag and installs or clears the assertion handler, and TraceDebugLog
 * checks the flag on every call.
 */
#include "tracing/mydevtrace.h"

#include <atomic>

#include "platform/myfileio.h"
#include "platform/myfolders.h"
#include "tracing/mytraceutils.h"

namespace {

std::atomic<bool> DebugOn{false};

void AssertToDebugLog(const std::string& text) { TraceDebugLog(text); }

}  // namespace

std::string TraceDevFolder() {
  const std::string home = MyPlatform_HomeFolder();
  // An empty home folder gives an empty path, which TraceDebug_Start and TraceDevKey treat as no
  // developer machine.
  return home.empty() ? std::string() : home + "/mysys/";
}

void TraceDebug_Start() {
  const std::string dev = TraceDevFolder();
  const bool on = !dev.empty() && MyPlatform_FileExists(dev + "korvel_dlog.exe") &&
                  MyPlatform_FileExists(dev + "korvel.ini");
  DebugOn.store(on);
  // Assertions of the tracer reach the debug log only on the developer machine.
  SetTraceAssertHandler(on ? &AssertToDebugLog : nullptr);
}

bool TraceDebugOn() { return DebugOn.load(); }

std::string TraceDevKey() {
  const std::string dev = TraceDevFolder();
  if (dev.empty()) return {};
  return TraceTrim(TraceIniRead(dev + "korvel.ini", "mytracePW2"));
}

void TraceDebugLog(const std::string& text) {
  if (!TraceDebugOn()) return;
  const std::string dev = TraceDevFolder();
  std::string log;
  TraceLoadText(dev + "dlog.dlog", log);
  log += "\r\nTRACEUTILS_ASSERT:\r\n" + text + "\r\n\r\n";
  // The developer's own log and viewer: best effort, nothing to tell.
  (void)TraceSaveText(dev + "dlog.dlog", log);
  (void)TraceShellRun(dev + "korvel_dlog.exe", {});
}
