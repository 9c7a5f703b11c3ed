#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// Routine identifiers are a 64-bit FNV-1a hash of the routine's trace name,
// computed at compile time; the build-time routine table maps them back.
constexpr int64_t MyTraceId(const char* name) {
  uint64_t h = 14695981039346656037ull;
  for (const char* p = name; *p; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 1099511628211ull;
  }
  return static_cast<int64_t>(h);
}

void MyTrace_EnterRoutine(int64_t id, const void* callerAddress);
void MyTrace_LeaveRoutine(int64_t id);

// Reports entry now and exit on every way out, exceptions included.
class MyTraceScope {
 public:
  MyTraceScope(int64_t id, const void* caller) : id_(id) { MyTrace_EnterRoutine(id, caller); }
  ~MyTraceScope() { MyTrace_LeaveRoutine(id_); }
  MyTraceScope(const MyTraceScope&) = delete;
  MyTraceScope& operator=(const MyTraceScope&) = delete;

 private:
  int64_t id_;
};

// The one line a traced routine starts with. The name must be a string literal
// unique in the whole tree: the build scans for this macro and fails on a clash.
#define MY_TRACE(name)                                                                      \
  const MyTraceScope myTraceScope_(std::integral_constant<int64_t, MyTraceId(name)>::value, \
                                   __builtin_return_address(0))

// ---- The tracer -----------------------------------------------------------

constexpr int32_t kMyTraceDepth = 100;

// The call stack of one thread. Each thread owns its record from its first
// report until it ends; only the owner pushes and pops, so the hooks take no
// lock and never allocate. Other threads read the stack (under the tracer's
// lock) while the owner runs on, hence the atomic depth and entries.
class TMyTrace {
 public:
  TMyTrace();
  void Push(int64_t id, uint64_t callerAddress);
  void Pop(int64_t id);
  void Reset();

  uint32_t FThreadId = 0;           // 0 in the main thread's record
  std::string FName;                // name token, empty until the thread names itself
  std::atomic<int32_t> FDepth{-1};  // index of the top entry
  int32_t FDropped = 0;             // pushes past the last entry whose leave is still due
  // Drawn from one counter for all threads each time the stack grows from
  // empty: it tells the stack's lives apart and orders the threads by entry.
  std::atomic<uint64_t> FLife{0};
  uint64_t FNameLife = 0;  // the FLife in which FName was given
  std::atomic<int64_t> FIds[kMyTraceDepth];
  std::atomic<uint64_t> FCallers[kMyTraceDepth];
  uint64_t FStartTicks[kMyTraceDepth];  // read and written by the owner only
};

// Start and stop; both run from main(). Start does nothing when started.
void MyTrace_Start();
void MyTrace_Stop();
bool MyTrace_Started();
void MyTrace_Enter(int64_t id, uint64_t callerAddress);
void MyTrace_Leave(int64_t id);

// The generated routine table answers through these: RoutineIndex gives a
// dense index 0..n-1 (negative when unknown; n for the id -1), RoutineName
// the enciphered name (empty when unknown).
using TRoutineIndexFn = int32_t (*)(int64_t id);
using TRoutineNameFn = std::string (*)(int64_t id);
// The same name as a text of the table's own, for the crash handler (which
// may not allocate); nullptr when unknown. Without it the handler's trace
// names routines by their identifier.
using TRoutineRawNameFn = const char* (*)(int64_t id);
void RegisterRoutineTable(TRoutineIndexFn indexFn, TRoutineNameFn nameFn,
                          TRoutineRawNameFn rawNameFn = nullptr);

// Names the calling thread in the trace. threadClass is the class name of the
// thread object (nullptr: "TThread"); the main thread keeps the bare name.
void SetTraceThreadName(const char* threadClass, const std::string& name);
std::string GetTraceThreadName(uint32_t threadId);
// "[$2:" + check-sum encoding of the scrambled text + "]".
std::string ThreadNameToken(const std::string& text);
extern const char ThreadNameKey[11];

std::string BuildTraceLog(bool withSystemInfo);
class TSafeText;
// For the crash handler, which may neither lock nor allocate: the trace-log
// text as BuildTraceLog(false) makes it, without the code map's line numbers
// (the report adds them), and the calling thread's name as GetTraceThreadName
// gives it. The other threads are shown only when the tracer's lock is free;
// else the main thread's stack and the calling thread's.
void MyTrace_CrashTexts(TSafeText& trace, TSafeText& name);
std::string GetCrashCallStack(uint32_t threadId);
std::string ExtractThreadBlock(uint32_t threadId, const std::string& text);
void ClearExceptionSnapshots();
std::string GetRoutineText(int64_t id);
std::string HexAddress(uint64_t value);

// The code address of the exception being raised or handled on the calling
// thread (the place of its throw); 0 when there is none.
uint64_t MyTrace_CurrentExceptionAddress();
// Called at every throw with the thrown object and the address the throw
// came from: snapshots the stacks before unwinding takes the raising routines
// off them.
void MyTrace_ExceptionRaised(const void* object, uint64_t address);
void TakeExceptionSnapshot();

// Profiling, driven by the trace thread's commands.
void EnableProfiling();
void ResetProfile();
bool TraceProfilingOn();
struct TTraceProfileEntry {
  int64_t id = 0;
  uint64_t calls = 0;
  uint64_t totalMs = 0;
  uint64_t maxMs = 0;
};
// Copies of the four profile arrays, in index order (empty until enabled).
std::vector<TTraceProfileEntry> GetTraceProfile();

// Set by the trace thread's commands, read by the main thread in its hooks.
extern std::atomic<bool> DumpMainStackRequested;

// Hooks for the units that come later. Each is optional: without it the
// tracer leaves its part out (an empty system block, no map annotation, no
// main-stack dump).
using TTraceTextFn = std::string (*)();
using TTraceAddressFn = std::string (*)(const std::string& hexAddress);
using TTraceActionFn = void (*)();
// The system-information block; it ends with its own line break.
void SetTraceSystemInfoFn(TTraceTextFn fn);
// " (" + line + ")" for an address the code map knows, else empty.
void SetTraceMapAnnotationFn(TTraceAddressFn fn);
// Run on the main thread, inside the lock, when a dump was requested.
void SetTraceDumpMainStackFn(TTraceActionFn fn);
