#include "tracing/mytrace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/myclock.h"
#include "platform/mythread.h"
#include "tracing/mysafetext.h"
#include "tracing/mytraceutils.h"

// Defined beside the throw hook; referencing it pulls the hook into every
// program that links the tracer.
void MyTrace_LinkThrowHook();

const char ThreadNameKey[11] = "Qv7rTm2Kez";
std::atomic<bool> DumpMainStackRequested{false};

namespace {

constexpr int kSnapshots = 7;
const char kStars[] = "**************************************************";
const char kCrLf[] = "\r\n";

// Never destroyed: a thread still running at exit must not take a freed lock.
std::recursive_mutex& TraceLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

struct TraceState {
  // Records of the threads other than the main thread, in order of
  // registration. Each belongs to its thread, which removes it as it ends;
  // the trace lists them by the entry that began their present stack.
  std::vector<TMyTrace*> ThreadTraces;
  TRoutineIndexFn RoutineIndexFn = nullptr;
  TRoutineNameFn RoutineNameFn = nullptr;
  std::array<uint64_t, kSnapshots> SnapshotAddress{};
  std::array<std::string, kSnapshots> SnapshotText;
  std::vector<int64_t> ProfileIds;
  std::vector<uint64_t> ProfileCalls;
  std::vector<uint64_t> ProfileTotal;
  std::vector<uint64_t> ProfileMax;
  TTraceTextFn SystemInfoFn = nullptr;
  TTraceAddressFn MapAnnotationFn = nullptr;
  TTraceActionFn DumpMainStackFn = nullptr;
};

// Guarded by TraceLock; never destroyed for the same reason as the lock.
TraceState& State() {
  static auto* state = new TraceState;
  return *state;
}

// The main thread's record. It is never freed, so a main thread still
// reporting while the tracer stops on another thread writes into live memory;
// it counts only while the tracer is started.
TMyTrace& MainTrace() {
  static auto* trace = new TMyTrace;
  return *trace;
}

std::atomic<bool> Started{false};
std::atomic<uint32_t> MainThreadId{0};
// Counts the starts; a thread whose registration is from an earlier start
// registers again, with an empty stack.
std::atomic<uint32_t> Generation{0};
std::atomic<bool> ProfilingOn{false};
// Read by the crash handler without the lock.
std::atomic<TRoutineRawNameFn> RoutineRawNameFn{nullptr};
// Source of TMyTrace::FLife.
std::atomic<uint64_t> LifeCounter{0};

// What the hooks need of the calling thread, without a lock or a search.
// Trivially destructible, so it stays readable while the thread ends.
struct ThreadSlot {
  TMyTrace* Trace;
  uint32_t Generation;  // the start it was registered in; 0: not registered
  bool Main;
  bool Gone;  // the thread is ending and its record has been freed
};
constinit thread_local ThreadSlot Slot{nullptr, 0, false, false};

// Owns a worker thread's record and takes it out of the list when the thread
// ends. Touched only when the thread registers.
struct ThreadRecordOwner {
  std::unique_ptr<TMyTrace> Record;
  ~ThreadRecordOwner();
};
thread_local ThreadRecordOwner Owner;

ThreadRecordOwner::~ThreadRecordOwner() {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  Slot = {nullptr, 0, false, true};
  auto& list = State().ThreadTraces;
  list.erase(std::remove(list.begin(), list.end(), Record.get()), list.end());
  Record.reset();
}

// The calling thread's record for the current start, registered on first use;
// nullptr when the tracer is stopped or the thread is ending.
TMyTrace* RegisterThread() {
  if (Slot.Gone) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  if (!Started.load(std::memory_order_relaxed)) return nullptr;
  const uint32_t generation = Generation.load(std::memory_order_relaxed);
  const uint32_t tid = MyPlatform_ThreadId();
  if (tid == MainThreadId.load(std::memory_order_relaxed)) {
    Slot = {&MainTrace(), generation, true, false};
    return Slot.Trace;
  }
  TraceState& s = State();
  if (!Owner.Record) Owner.Record = std::make_unique<TMyTrace>();
  TMyTrace* t = Owner.Record.get();
  // A stop empties the list; a record still in it is from this start.
  if (std::find(s.ThreadTraces.begin(), s.ThreadTraces.end(), t) == s.ThreadTraces.end()) {
    s.ThreadTraces.push_back(t);
  }
  t->Reset();
  t->FThreadId = tid;
  Slot = {t, generation, false, false};
  return t;
}

TMyTrace* CurrentTrace() {
  if (Slot.Generation == Generation.load(std::memory_order_relaxed)) [[likely]]
    return Slot.Trace;
  return RegisterThread();
}

// A name counts only during the stack's life in which it was given: a thread
// that left all its routines shows no name, as if its record had gone.
bool NameValid(const TMyTrace& t) { return t.FNameLife == t.FLife.load(std::memory_order_relaxed); }

// The place of the last throw on this thread; it counts only while an
// exception is in flight or being handled. The last few throws are also kept
// by their exception object, so a handler that itself threw and caught
// another exception still finds the address of the one it handles.
struct ThrowRecord {
  const void* object;
  uint64_t address;
};
constexpr unsigned kThrowRecords = 16;
thread_local uint64_t ThrowAddress = 0;
thread_local ThrowRecord ThrowRecords[kThrowRecords];
thread_local unsigned ThrowNext = 0;
thread_local bool InThrowSnapshot = false;

// The C++ runtimes hold an exception_ptr as the one pointer to the thrown object.
static_assert(sizeof(std::exception_ptr) == sizeof(void*));
const void* ExceptionObject(const std::exception_ptr& p) {
  const void* object = nullptr;
  std::memcpy(&object, static_cast<const void*>(&p), sizeof object);
  return object;
}

void ServeDumpRequest() {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  if (!DumpMainStackRequested.load(std::memory_order_relaxed)) return;
  DumpMainStackRequested.store(false, std::memory_order_relaxed);
  if (State().DumpMainStackFn != nullptr) State().DumpMainStackFn();
}

void CountProfile(int64_t id, uint64_t start) {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  TraceState& s = State();
  if (s.ProfileIds.empty() || s.RoutineIndexFn == nullptr) return;
  const int32_t k = s.RoutineIndexFn(id);
  if (k < 0 || static_cast<size_t>(k) >= s.ProfileIds.size()) return;
  const uint64_t now = MyPlatform_TickCount64();
  const uint64_t elapsed = now > start ? now - start : 0;
  s.ProfileIds[k] = id;
  s.ProfileCalls[k] += 1;
  s.ProfileTotal[k] += elapsed;
  if (elapsed > s.ProfileMax[k]) s.ProfileMax[k] = elapsed;
}

// fresh: a new throw. A snapshot left at the same address belongs to an
// earlier exception that ordinary code handled; it is replaced, so a later
// report never shows that stale stack.
void TakeSnapshotAt(uint64_t address, bool fresh = false) {
  if (address == 0) return;
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  TraceState& s = State();
  if (s.SnapshotAddress[0] == address) {
    if (fresh) s.SnapshotText[0] = BuildTraceLog(false);
    return;
  }
  std::string text = BuildTraceLog(false);
  for (int i = kSnapshots - 1; i > 0; --i) {
    s.SnapshotAddress[i] = s.SnapshotAddress[i - 1];
    s.SnapshotText[i] = std::move(s.SnapshotText[i - 1]);
  }
  s.SnapshotAddress[0] = address;
  s.SnapshotText[0] = std::move(text);
}

// The texts go into a std::string, or (for the crash handler) a TSafeText.
struct StringSink {
  std::string& text;
  void Add(const char* s, size_t n) { text.append(s, n); }
  void Add(const char* s) { text += s; }
};

template <class Sink>
void AddDec(Sink& out, uint64_t v) {
  char b[24];
  TSafeText t(b, sizeof b);
  t.AddDec(v);
  out.Add(t.Data(), t.Size());
}

template <class Sink>
void AddHex(Sink& out, uint64_t v) {
  char b[16];
  TSafeText t(b, sizeof b);
  t.AddHex(v);
  out.Add(t.Data(), t.Size());
}

// safe: without a lock or an allocation, through the table's raw names.
template <class Sink>
void AddRoutineText(Sink& out, int64_t id, bool safe) {
  if (!safe) {
    const std::string text = GetRoutineText(id);
    out.Add(text.data(), text.size());
    return;
  }
  const TRoutineRawNameFn raw = RoutineRawNameFn.load(std::memory_order_relaxed);
  const char* name = raw != nullptr ? raw(id) : nullptr;
  if (name == nullptr || *name == '\0') {
    char b[24];
    TSafeText t(b, sizeof b);
    t.AddSignedDec(id);
    out.Add(t.Data(), t.Size());
    return;
  }
  out.Add("[$1:");
  out.Add(name);
  out.Add("]");
}

// depth is read once by the caller: the owner thread may push and pop meanwhile.
template <class Sink>
void AppendEntries(Sink& out, const TMyTrace& t, int32_t depth, const TraceState& s,
                   const char* empty, bool safe) {
  if (depth < 0) {
    out.Add(empty);
    out.Add(kCrLf);
    return;
  }
  for (int32_t i = depth; i >= 0; --i) {
    if (i == depth) {
      out.Add("  [x0000000000000001] ");
      AddRoutineText(out, t.FIds[i].load(std::memory_order_relaxed), safe);
    } else {
      const uint64_t caller = t.FCallers[i + 1].load(std::memory_order_relaxed);
      out.Add("  [x");
      AddHex(out, caller);
      out.Add("] ");
      AddRoutineText(out, t.FIds[i].load(std::memory_order_relaxed), safe);
      if (!safe && s.MapAnnotationFn != nullptr) {
        const std::string note = s.MapAnnotationFn(HexAddress(caller));
        out.Add(note.data(), note.size());
      }
    }
    out.Add(kCrLf);
  }
}

template <class Sink>
void AppendBlockHeader(Sink& out, const char* title, uint32_t threadId, const std::string* name) {
  out.Add(kStars);
  out.Add(kCrLf);
  out.Add(title);
  AddDec(out, threadId);
  out.Add(")");
  if (name != nullptr) {
    out.Add(" - ");
    out.Add(name->data(), name->size());
  }
  out.Add(kCrLf);
  out.Add(kStars);
  out.Add(kCrLf);
  out.Add(kCrLf);
}

// A thread outside every traced routine is not shown, as if it had no
// record; one that enters again comes after those that entered meanwhile,
// as if its record were made anew.
struct Shown {
  const TMyTrace* t;
  int32_t depth;
  uint64_t life;
};

// Adds the thread to the first n of `shown` (room for `room`), kept in the
// order their present stacks began; answers the new count.
size_t AddShown(const TMyTrace* t, Shown* shown, size_t n, size_t room) {
  const int32_t depth = t->FDepth.load(std::memory_order_acquire);
  if (depth < 0 || n == room) return n;
  const Shown e{t, depth, t->FLife.load(std::memory_order_relaxed)};
  size_t i = n;
  while (i > 0 && shown[i - 1].life > e.life) {
    shown[i] = shown[i - 1];
    --i;
  }
  shown[i] = e;
  return n + 1;
}

// Everything of the trace log after its first line and system block.
template <class Sink>
void AppendStacks(Sink& out, const TraceState& s, const Shown* shown, size_t n, bool safe) {
  out.Add(kCrLf);
  AppendBlockHeader(out, "* MAIN THREAD (#", MainThreadId.load(), nullptr);
  const TMyTrace& main = MainTrace();
  AppendEntries(out, main, main.FDepth.load(std::memory_order_acquire), s, "  Idle", safe);
  out.Add(kCrLf);
  for (size_t k = 0; k < n; ++k) {
    const Shown& e = shown[k];
    const bool named = !e.t->FName.empty() && NameValid(*e.t);
    AppendBlockHeader(out, "* THREAD (#", e.t->FThreadId, named ? &e.t->FName : nullptr);
    AppendEntries(out, *e.t, e.depth, s, "  No entries", safe);
    out.Add(kCrLf);
  }
}

}  // namespace

// ---- TMyTrace -------------------------------------------------------------

TMyTrace::TMyTrace() : FIds{}, FCallers{}, FStartTicks{} {}

void TMyTrace::Reset() {
  FDepth.store(-1, std::memory_order_release);
  FDropped = 0;
  FName.clear();
  FNameLife = 0;
  FLife.store(0, std::memory_order_relaxed);
}

void TMyTrace::Push(int64_t id, uint64_t callerAddress) {
  const int32_t d = FDepth.load(std::memory_order_relaxed) + 1;
  // Past 100 entries the push is only counted, and its leave, which comes
  // before that of every recorded entry, only uncounts it: a routine
  // recursing deeper than the stack cannot pop its own recorded entries early.
  if (d >= kMyTraceDepth) {
    ++FDropped;
    return;
  }
  if (d == 0)
    FLife.store(LifeCounter.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  FIds[d].store(id, std::memory_order_relaxed);
  FCallers[d].store(callerAddress, std::memory_order_relaxed);
  FStartTicks[d] = ProfilingOn.load(std::memory_order_relaxed) ? MyPlatform_TickCount64() : 0;
  FDepth.store(d, std::memory_order_release);
}

void TMyTrace::Pop(int64_t id) {
  if (FDropped > 0) {
    --FDropped;
    return;
  }
  const int32_t d = FDepth.load(std::memory_order_relaxed);
  if (d < 0 || FIds[d].load(std::memory_order_relaxed) != id) return;
  if (FStartTicks[d] > 0 && ProfilingOn.load(std::memory_order_relaxed))
    CountProfile(id, FStartTicks[d]);
  FDepth.store(d - 1, std::memory_order_release);
}

// ---- Hooks ----------------------------------------------------------------

void MyTrace_EnterRoutine(int64_t id, const void* callerAddress) {
  MyTrace_Enter(id, reinterpret_cast<uint64_t>(callerAddress));
}

void MyTrace_LeaveRoutine(int64_t id) { MyTrace_Leave(id); }

uint64_t MyTrace_CurrentExceptionAddress() {
  if (ThrowAddress == 0) return 0;
  // While unwinding, the exception in flight is the newest throw.
  if (std::uncaught_exceptions() > 0) return ThrowAddress;
  const std::exception_ptr handled = std::current_exception();
  if (handled == nullptr) {
    ThrowAddress = 0;  // handled and done: later hooks skip the test
    return 0;
  }
  const void* object = ExceptionObject(handled);
  for (unsigned i = 1; i <= kThrowRecords; ++i) {
    const ThrowRecord& r = ThrowRecords[(ThrowNext + kThrowRecords - i) % kThrowRecords];
    if (r.object == object && r.address != 0) return r.address;
  }
  return ThrowAddress;
}

void MyTrace_Enter(int64_t id, uint64_t callerAddress) {
  if (!Started.load(std::memory_order_acquire)) return;
  try {
    if (MyTrace_CurrentExceptionAddress() != 0) TakeExceptionSnapshot();
    TMyTrace* t = CurrentTrace();
    if (t == nullptr) return;
    t->Push(id, callerAddress);
    if (Slot.Main && DumpMainStackRequested.load(std::memory_order_relaxed)) ServeDumpRequest();
  } catch (...) {
    // Out of memory for a new record: this thread goes untraced for now.
  }
}

void MyTrace_Leave(int64_t id) {
  if (!Started.load(std::memory_order_acquire)) return;
  try {
    if (MyTrace_CurrentExceptionAddress() != 0) TakeExceptionSnapshot();
    TMyTrace* t = CurrentTrace();
    if (t == nullptr) return;
    // A worker whose stack is empty has, as far as the trace goes, no record.
    if (!Slot.Main && t->FDropped == 0 && t->FDepth.load(std::memory_order_relaxed) < 0) {
      TraceAssert(false, "Error: MyTrace_Leave");
      return;
    }
    t->Pop(id);
    if (Slot.Main && DumpMainStackRequested.load(std::memory_order_relaxed)) ServeDumpRequest();
  } catch (...) {
  }
}

// ---- Lifecycle ------------------------------------------------------------

void MyTrace_Start() {
  MyTrace_LinkThrowHook();
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  TraceState& s = State();
  if (Started.load(std::memory_order_relaxed)) return;
  MainThreadId.store(MyPlatform_MainThreadId(), std::memory_order_relaxed);
  MainTrace().Reset();
  Generation.fetch_add(1, std::memory_order_relaxed);
  s.ThreadTraces.clear();
  s.ThreadTraces.reserve(32);
  ProfilingOn.store(false, std::memory_order_relaxed);
  s.ProfileIds.clear();
  s.ProfileCalls.clear();
  s.ProfileTotal.clear();
  s.ProfileMax.clear();
  Started.store(true, std::memory_order_release);
}

void MyTrace_Stop() {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  TraceState& s = State();
  Started.store(false, std::memory_order_release);
  // The records stay with their threads; a thread reporting after the next
  // start registers again with an empty stack.
  s.ThreadTraces.clear();
  ProfilingOn.store(false, std::memory_order_relaxed);
  s.ProfileIds = {};
  s.ProfileCalls = {};
  s.ProfileTotal = {};
  s.ProfileMax = {};
  s.SnapshotAddress.fill(0);
  for (auto& t : s.SnapshotText) t = {};
}

bool MyTrace_Started() { return Started.load(std::memory_order_acquire); }

void RegisterRoutineTable(TRoutineIndexFn indexFn, TRoutineNameFn nameFn,
                          TRoutineRawNameFn rawNameFn) {
  MyTrace_Start();
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  State().RoutineIndexFn = indexFn;
  State().RoutineNameFn = nameFn;
  RoutineRawNameFn.store(rawNameFn);
}

void SetTraceSystemInfoFn(TTraceTextFn fn) {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  State().SystemInfoFn = fn;
}

void SetTraceMapAnnotationFn(TTraceAddressFn fn) {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  State().MapAnnotationFn = fn;
}

void SetTraceDumpMainStackFn(TTraceActionFn fn) {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  State().DumpMainStackFn = fn;
}

// ---- Thread names ---------------------------------------------------------

std::string ThreadNameToken(const std::string& text) {
  return "[$2:" + TraceEncodeWithCheckSum(TraceScramble(text, ThreadNameKey)) + "]";
}

void SetTraceThreadName(const char* threadClass, const std::string& name) {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  if (!Started.load(std::memory_order_relaxed)) return;
  const uint32_t tid = MyPlatform_ThreadId();
  if (tid == MainThreadId.load(std::memory_order_relaxed)) {
    MainTrace().FName = ThreadNameToken(name);
    return;
  }
  // Only a thread inside a traced routine of this start has a record to name.
  if (Slot.Generation != Generation.load(std::memory_order_relaxed) || Slot.Trace == nullptr)
    return;
  TMyTrace& t = *Slot.Trace;
  if (t.FDepth.load(std::memory_order_relaxed) < 0) return;
  std::string text = threadClass != nullptr ? threadClass : "TThread";
  if (!name.empty()) text += ": " + name;
  t.FName = ThreadNameToken(text);
  t.FNameLife = t.FLife.load(std::memory_order_relaxed);
}

std::string GetTraceThreadName(uint32_t threadId) {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  if (!Started.load(std::memory_order_relaxed)) return {};
  if (threadId == MainThreadId.load(std::memory_order_relaxed)) return MainTrace().FName;
  for (const TMyTrace* t : State().ThreadTraces) {
    if (t->FThreadId != threadId) continue;
    if (t->FDepth.load(std::memory_order_acquire) < 0 || !NameValid(*t)) return {};
    return t->FName;
  }
  return {};
}

// ---- Texts ----------------------------------------------------------------

std::string HexAddress(uint64_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[i] = kHex[value & 15];
  return out;
}

std::string GetRoutineText(int64_t id) {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  const TraceState& s = State();
  if (!Started.load(std::memory_order_relaxed) || s.RoutineNameFn == nullptr) return {};
  const std::string name = s.RoutineNameFn(id);
  if (name.empty()) return std::to_string(id);
  return "[$1:" + name + "]";
}

std::string BuildTraceLog(bool withSystemInfo) {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  const TraceState& s = State();
  if (!Started.load(std::memory_order_relaxed)) return {};
  std::string out = "===== TRACE-LOG =====";
  out += kCrLf;
  if (withSystemInfo && s.SystemInfoFn != nullptr) out += s.SystemInfoFn();
  std::vector<Shown> shown(s.ThreadTraces.size());
  size_t n = 0;
  for (const TMyTrace* t : s.ThreadTraces) n = AddShown(t, shown.data(), n, shown.size());
  StringSink sink{out};
  AppendStacks(sink, s, shown.data(), n, false);
  return out;
}

void MyTrace_CrashTexts(TSafeText& trace, TSafeText& name) {
  if (!Started.load(std::memory_order_acquire)) return;
  const TraceState& s = State();
  static Shown shown[256];
  size_t n = 0;
  // Never waited for: its holder may be the thread that crashed, or stopped for good.
  const bool locked = TraceLock().try_lock();
  const bool main = MyPlatform_ThreadId() == MainThreadId.load(std::memory_order_relaxed);
  const TMyTrace* own = !main && Slot.Trace != nullptr && !Slot.Gone &&
                                Slot.Generation == Generation.load(std::memory_order_relaxed)
                            ? Slot.Trace
                            : nullptr;
  if (locked) {
    for (const TMyTrace* t : s.ThreadTraces) n = AddShown(t, shown, n, std::size(shown));
  } else if (own != nullptr) {
    n = AddShown(own, shown, n, std::size(shown));
  }
  trace.Add("===== TRACE-LOG =====");
  trace.Add(kCrLf);
  AppendStacks(trace, s, shown, n, true);
  if (main) {
    name.Add(MainTrace().FName.data(), MainTrace().FName.size());
  } else if (own != nullptr && own->FDepth.load(std::memory_order_acquire) >= 0 &&
             NameValid(*own)) {
    name.Add(own->FName.data(), own->FName.size());
  }
  if (locked) TraceLock().unlock();
}

std::string ExtractThreadBlock(uint32_t threadId, const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t len = end - start;
    if (len > 0 && text[start + len - 1] == '\r') --len;
    lines.emplace_back(text, start, len);
    start = end + 1;
  }
  const std::string mark = "(#" + std::to_string(threadId) + ")";
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(mark) != std::string::npos) {
      header = i;
      break;
    }
  }
  if (header == lines.size()) return {};
  const size_t from = header > 0 ? header - 1 : 0;
  size_t to = lines.size();
  for (size_t i = header + 3; i < lines.size(); ++i) {
    if (lines[i].rfind("*****", 0) == 0) {
      to = i;
      break;
    }
  }
  std::string out = "===== CRASH-CALLSTACK =====";
  out += kCrLf;
  out += kCrLf;
  for (size_t i = from; i < to; ++i) {
    out += lines[i];
    out += kCrLf;
  }
  out += kCrLf;
  return out;
}

// ---- Exception snapshots --------------------------------------------------

void TakeExceptionSnapshot() { TakeSnapshotAt(MyTrace_CurrentExceptionAddress()); }

void MyTrace_ExceptionRaised(const void* object, uint64_t address) {
  ThrowRecords[ThrowNext] = {object, address};
  ThrowNext = (ThrowNext + 1) % kThrowRecords;
  ThrowAddress = address;
  // A throw inside the snapshot (out of memory) must not snapshot again.
  if (InThrowSnapshot || !Started.load(std::memory_order_acquire)) return;
  InThrowSnapshot = true;
  try {
    TakeSnapshotAt(address, true);
  } catch (...) {
  }
  InThrowSnapshot = false;
  ThrowAddress = address;
}

void ClearExceptionSnapshots() {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  TraceState& s = State();
  s.SnapshotAddress.fill(0);
  for (auto& t : s.SnapshotText) t = {};
}

std::string GetCrashCallStack(uint32_t threadId) {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  const TraceState& s = State();
  const uint64_t a = MyTrace_CurrentExceptionAddress();
  for (int i = 0; i < kSnapshots; ++i) {
    if (a != 0 && s.SnapshotAddress[i] == a && !s.SnapshotText[i].empty())
      return ExtractThreadBlock(threadId, s.SnapshotText[i]) + s.SnapshotText[i];
  }
  return BuildTraceLog(false);
}

// ---- Profiling ------------------------------------------------------------

void EnableProfiling() {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  TraceState& s = State();
  // Without a routine table there is nothing to size.
  if (s.RoutineIndexFn == nullptr) return;
  const int32_t n = s.RoutineIndexFn(-1);
  if (n < 0) return;
  s.ProfileIds.assign(static_cast<size_t>(n), 0);
  s.ProfileCalls.assign(static_cast<size_t>(n), 0);
  s.ProfileTotal.assign(static_cast<size_t>(n), 0);
  s.ProfileMax.assign(static_cast<size_t>(n), 0);
  ProfilingOn.store(true, std::memory_order_relaxed);
  ResetProfile();
}

void ResetProfile() {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  TraceState& s = State();
  if (!ProfilingOn.load(std::memory_order_relaxed)) return;
  std::fill(s.ProfileIds.begin(), s.ProfileIds.end(), 0);
  std::fill(s.ProfileCalls.begin(), s.ProfileCalls.end(), 0);
  std::fill(s.ProfileTotal.begin(), s.ProfileTotal.end(), 0);
  std::fill(s.ProfileMax.begin(), s.ProfileMax.end(), 0);
}

bool TraceProfilingOn() {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  return ProfilingOn.load(std::memory_order_relaxed);
}

std::vector<TTraceProfileEntry> GetTraceProfile() {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  const TraceState& s = State();
  std::vector<TTraceProfileEntry> out(s.ProfileIds.size());
  for (size_t k = 0; k < out.size(); ++k)
    out[k] = {s.ProfileIds[k], s.ProfileCalls[k], s.ProfileTotal[k], s.ProfileMax[k]};
  return out;
}
