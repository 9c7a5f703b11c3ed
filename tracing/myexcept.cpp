/*
 * Builds the error logs for exceptions and holds the TMyExcept singleton that reports them. Each
 * thread records the program counters of its last eight throws, keyed by exception object.
 * BuildErrorLog gathers the system info, class, message, thread and that back trace, and
 * BuildErrorLogFrom formats them. ApplicationException lets one report through at a time and
 * HandleException gives OnException the first chance at it. Otherwise HandleException writes the
 * report to an error-log file capped at five reports and shows the dialog.
 */
#include "tracing/myexcept.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <typeinfo>

#include "platform/myascii.h"
#include "platform/myfileio.h"
#include "platform/mythread.h"
#include "tracing/mycrashsignal.h"
#include "tracing/mydevtrace.h"
#include "tracing/mymapfile.h"
#include "tracing/mysysinfo.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceresolve.h"
#include "tracing/mytraceutils.h"

TMyExcept* MyExcept = nullptr;

namespace {

const char kCrLf[] = "\r\n";
const char kHyphens[] = "--------------------------------------------------";
const char kLogHeader[] = "===== ERROR-LOG =====";
// Newest reports kept in the error-log file; older ones are cut off at their header.
constexpr int kMaxReports = 5;

std::atomic<TExceptMainThreadRunner> Runner{nullptr};
std::atomic<TExceptDialogFn> DialogFn{nullptr};

// The program counters of the last few throws of this thread, by object.
constexpr int kThrowSlots = 8;
constexpr int kMaxFrames = 34;
// One ring slot: the exception object it belongs to and up to kMaxFrames return addresses.
struct ThrowTrace {
  const void* object = nullptr;
  int count = 0;
  void* frames[kMaxFrames];
};
thread_local ThrowTrace ThrowTraces[kThrowSlots];
thread_local int ThrowTraceNext = 0;
// Keeps a nested call on the same thread from recording over the slot being filled.
thread_local bool InRecordThrow = false;

// Drops one trailing '\r' per line; "a\r\nb\n" gives "a", "b", "" and empty input gives one empty
// line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t len = end - start;
    if (len > 0 && text[start + len - 1] == '\r') --len;
    lines.emplace_back(text, start, len);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

// "log.txt" gives ".", "/log" gives "/", "/a/b.txt" gives "/a".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void ResetBusy(std::atomic<bool>* busy) { busy->store(false); }

}  // namespace

// ---- Throw records --------------------------------------------------------

const void* ExceptionObjectOf(const std::exception_ptr& e) {
  // Reads the exception_ptr's single pointer field (the static_assert checks its size), so
  // ExceptionBackTrace can match it against the object passed to MyExcept_RecordThrow.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* object = nullptr;
  std::memcpy(&object, static_cast<const void*>(&e), sizeof object);
  return object;
}

// Kept as its own frame, which the two-frame skip in ExceptionBackTrace counts on.
__attribute__((noinline)) void MyExcept_RecordThrow(const void* exceptionObject) {
  if (InRecordThrow) return;
  InRecordThrow = true;
  ThrowTrace& t = ThrowTraces[ThrowTraceNext];
  // Overwrites the oldest slot, so after eight more throws on this thread a trace is gone.
  ThrowTraceNext = (ThrowTraceNext + 1) % kThrowSlots;
  t.object = exceptionObject;
  t.count = backtrace(t.frames, kMaxFrames);
  InRecordThrow = false;
}

std::vector<uint64_t> ExceptionBackTrace(const void* exceptionObject) {
  std::vector<uint64_t> out;
  if (exceptionObject == nullptr) return out;
  // Searches from the newest slot backwards, so if an object fills several slots its latest trace
  // wins.
  for (int i = 1; i <= kThrowSlots; ++i) {
    const ThrowTrace& t = ThrowTraces[(ThrowTraceNext + kThrowSlots - i) % kThrowSlots];
    if (t.object != exceptionObject) continue;
    // Frames 0 and 1 are this recorder and the throw hook; frame 2 is the
    // place of the raise.
    for (int k = 2; k < t.count; ++k) out.push_back(reinterpret_cast<uint64_t>(t.frames[k]));
    break;
  }
  return out;
}

// ---- Texts ----------------------------------------------------------------

void ExceptionClassAndMessage(std::exception_ptr e, std::string& className, std::string& message) {
  className.clear();
  message.clear();
  if (e == nullptr) return;
  // Rethrowing reaches the dynamic type: a std::exception gives its class and what(), anything
  // else only its type name with an empty message.
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    className = TraceDemangle(typeid(x).name());
    message = x.what();
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    className = type != nullptr ? TraceDemangle(type->name()) : "unknown";
  }
}

// Order: header, system info, an optional exception block between hyphen rules, the thread line,
// one "  $address" per frame, the cut marker, then the crash call stack after one empty line.
// Tokens are resolved and addresses mapped last.
std::string BuildErrorLogFrom(const TErrorLogParts& p) {
  std::string out = kLogHeader;
  out += kCrLf;
  out += p.systemInfo;
  out += kCrLf;
  if (p.hasException) {
    out += std::string(kHyphens) + kCrLf;
    out += "Exception class: " + p.className + kCrLf;
    out += "Message: " + p.message + kCrLf;
    out += std::string(kHyphens) + kCrLf;
  }
  out += (p.mainThread ? "Main Thread (#" : "Thread (#") + std::to_string(p.threadId) + ") " +
         p.threadName + kCrLf;
  for (size_t i = 0; i < p.backTrace.size(); ++i) {
    if (i > 0) out += kCrLf;
    out += "  $" + HexAddress(p.backTrace[i]);
  }
  if (p.backTraceCut) out += std::string(kCrLf) + kMyBackTraceCut;
  if (!p.crashCallStack.empty()) out = TraceTrim(out) + kCrLf + kCrLf + p.crashCallStack;
  return MapAddresses(ResolveTraceTokens(TraceTrim(out)));
}

std::string BuildErrorLog(std::exception_ptr e) {
  TErrorLogParts p;
  p.systemInfo = GetSystemInfoText();
  p.hasException = e != nullptr;
  ExceptionClassAndMessage(e, p.className, p.message);
  p.mainThread = MyPlatform_IsMainThread();
  p.threadId = p.mainThread ? MyPlatform_MainThreadId() : MyPlatform_ThreadId();
  p.threadName = GetTraceThreadName(p.threadId);
  // Empty when e is null or its throw is not among this thread's last eight records, so the thread
  // line then has no frames.
  p.backTrace = ExceptionBackTrace(ExceptionObjectOf(e));
  p.crashCallStack = GetCrashCallStack(p.threadId);
  return BuildErrorLogFrom(p);
}

std::string AddressInfo(const std::string& addressText) {
  std::string a = TraceTrim(addressText);
  if (!a.empty() && a[0] == '$') a.erase(0, 1);
  if (a.empty()) return {};
  if (HasAppendedMap()) return TraceTrim(ResolveTraceTokens(MapAddressText(a)));
  uint64_t address = 0;
  if (!TraceMapFile().HasDebugFile || !TraceParseHexAddress(a, address)) return {};
  TDebugLineInfo info;
  if (!DebugLineInfo(address, info) || info.file.empty()) return {};
  return info.routine + ", line " + std::to_string(info.line) + " of " + info.file;
}

// Only lines whose trimmed text starts "[x" with sixteen hex digits before "]" are touched, and
// addresses 0 and 1 are skipped. If the line already holds " file - " and "routine ", only "
// (line)" is appended, else " (--line, routine, file)".
std::string AnnotateTraceLines(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  for (std::string& line : lines) {
    const std::string trimmed = TraceTrim(line);
    if (trimmed.rfind("[x", 0) != 0) continue;
    const size_t close = trimmed.find(']');
    if (close == std::string::npos) continue;
    const std::string digits = trimmed.substr(2, close - 2);
    uint64_t address = 0;
    if (digits.size() != 16 || digits == "0000000000000000" || digits == "0000000000000001" ||
        !TraceParseHexAddress(digits, address))
      continue;
    TDebugLineInfo info;
    if (!DebugLineInfo(address, info) || info.routine.empty() || info.file.empty() ||
        info.line <= 0)
      continue;
    const std::string probe = MyAscii_LowerCopy(line) + " ";
    const std::string n = std::to_string(info.line);
    if (probe.find(" " + MyAscii_LowerCopy(info.file) + " - ") != std::string::npos &&
        probe.find(MyAscii_LowerCopy(info.routine) + " ") != std::string::npos)
      line += " (" + n + ")";
    else
      line += " (--" + n + ", " + info.routine + ", " + info.file + ")";
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += kCrLf;
    out += lines[i];
  }
  return out;
}

// Each line starting with "$" becomes two spaces, the address and its info, dropping the text
// after the address; every output line ends in CRLF.
std::string MapAddresses(const std::string& input) {
  if (input.empty()) return {};
  const std::string text = HasAppendedMap() ? input : AnnotateTraceLines(input);
  std::string out;
  for (std::string line : SplitLines(text)) {
    const std::string trimmed = TraceTrim(line);
    if (!trimmed.empty() && trimmed[0] == '$') {
      const size_t space = trimmed.find(' ');
      const std::string address = trimmed.substr(0, space);
      line = "  " + address + " " + AddressInfo(address);
    }
    out += line;
    out += kCrLf;
  }
  return out;
}

// ---- TMyExcept ------------------------------------------------------------

TMyExcept* MyExcept_Instance() {
  // Created on first call and never freed; the global MyExcept then points at it.
  static TMyExcept* instance = [] {
    MyExcept = new TMyExcept;
    return MyExcept;
  }();
  return instance;
}

void MyExcept_Start() {
  MyExcept_Instance();
  SetTraceMapAnnotationFn(&MapTraceAnnotation);
  MyCrash_InstallHandlers();
}

void SetExceptMainThreadRunner(TExceptMainThreadRunner runner) { Runner.store(runner); }
void SetExceptDialogFn(TExceptDialogFn fn) { DialogFn.store(fn); }

void ShowExceptDialog(const std::string& errorLog, bool canContinue) {
  TraceDebugLog(errorLog);
  const TExceptDialogFn dialog = DialogFn.load();
  if (dialog != nullptr) dialog(errorLog, canContinue);
}

std::string TMyExcept::ErrorLogFile() const {
  std::lock_guard<std::mutex> hold(FLock);
  return FErrorLogFile;
}

void TMyExcept::SetReportInfo(const std::string& text) { SysInfoSetReportInfo(text); }
std::string TMyExcept::ReportInfo() const { return SysInfoReportInfo(); }

void TMyExcept::ApplicationException(const void* sender, std::exception_ptr e) {
  // One report at a time: a second thread failing meanwhile is dropped, and
  // the report travels as an argument, so two threads never swap texts.
  if (FBusy.exchange(true)) return;
  // Clears FBusy on every return, the early one for a background caller without sender included.
  std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> reset(&FBusy, &ResetBusy);
  std::string log;
  try {
    log = BuildErrorLog(e);
  } catch (...) {
    // A failed build still reports, with the header alone.
    log = std::string(kLogHeader) + kCrLf;
  }
  // Code without a thread object cannot hand over; its report is dropped.
  if (!MyPlatform_IsMainThread() && sender == nullptr) return;
  HandleExceptionOnMainThread(log, true, -1);
}

void TMyExcept::HandleExceptionOnMainThread(const std::string& errorLog, bool canContinue,
                                            int32_t timeoutMs) {
  const TExceptMainThreadRunner runner = Runner.load();
  // Without a runner the report is handled on the calling thread.
  if (MyPlatform_IsMainThread() || runner == nullptr) {
    HandleException(errorLog, canContinue);
    return;
  }
  runner([this, &errorLog, canContinue] { HandleException(errorLog, canContinue); }, timeoutMs);
}

// When OnException sets handled, the report goes only to the debug log. Otherwise it is written if
// its folder exists, the process ends when TerminateAtOnce is set, and the dialog shows when
// allowed. An exception thrown from OnException is swallowed.
void TMyExcept::HandleException(const std::string& errorLog, bool canContinue) {
  bool handled = false;
  if (OnException) {
    try {
      OnException(this, errorLog, handled);
    } catch (...) {
    }
  }
  if (handled) {
    TraceDebugLog("***** HANDLED EXCEPTION *****\r\n" + errorLog);
    ClearExceptionSnapshots();
    return;
  }
  const std::string file = ErrorLogFile();
  if (!file.empty() && MyPlatform_DirExists(FolderOf(file))) WriteErrorLogFile(errorLog);
  TraceDebugLog(errorLog);
  if (TerminateAtOnce.load()) TerminateApplication();
  const TExceptDialogFn dialog = DialogFn.load();
  if (ShowDialog.load() && dialog != nullptr) dialog(errorLog, canContinue);
  ClearExceptionSnapshots();
}

// Also hands the name to the signal handler. An existing log is deleted after eight whole days:
// 7.9 days truncates to 7 and is kept, 8.0 is deleted, and a future time is left alone.
void TMyExcept::SetErrorLogFile(const std::string& name) {
  {
    std::lock_guard<std::mutex> hold(FLock);
    FErrorLogFile = name;
  }
  MyCrash_SetErrorLogFile(name);
  double mtime = 0;
  if (name.empty() || !MyPlatform_FileTime(name, mtime)) return;
  const double age = static_cast<double>(std::time(nullptr)) - mtime;
  if (age < 0) return;
  if (static_cast<int64_t>(age / 86400) > 7) MyPlatform_DeleteFile(name);
}

void TMyExcept::SetTerminateSilently() {
  SetErrorLogFile("");
  ShowDialog.store(false);
  TerminateAtOnce.store(true);
  MyCrash_SetTerminateSilently();
}

namespace {

// The newest report goes first. While more than kMaxReports headers remain, the text is cut at the
// last header, so six reports lose the oldest. The loop stops when that header is at position 0 or
// missing.
void AddToErrorLog(const std::string& file, const std::string& errorLog) {
  if (file.empty()) return;
  // Two threads must not both read the old file and each write it back.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  std::string old;
  TraceLoadText(file, old);
  // Reports end with a line break of their own; one empty line parts them.
  std::string text = TraceTrim(TraceTrim(errorLog) + kCrLf + kCrLf + TraceTrim(old));
  while (TraceCountOf(text, kLogHeader) > kMaxReports) {
    const size_t last = text.rfind(kLogHeader);
    if (last == 0 || last == std::string::npos) break;
    text = TraceTrim(std::string_view(text).substr(0, last));
  }
  // The report is shown in the crash dialog whether or not the log took it.
  (void)TraceSaveText(file, text);
}

}  // namespace

void TMyExcept::WriteErrorLogFile(const std::string& errorLog) {
  AddToErrorLog(ErrorLogFile(), errorLog);
}

void TMyExcept::WriteMessage(const std::string& text) {
  const std::string file = ErrorLogFile();
  if (file.empty() || !MyPlatform_DirExists(FolderOf(file))) return;
  // The header makes this message count toward kMaxReports like a report.
  AddToErrorLog(file, std::string(kLogHeader) + kCrLf + SysInfoDateTimeText(TraceNow()) + kCrLf +
                          TraceTrim(text) + kCrLf);
}

void MyExcept_LogLine(const std::string& file, const std::string& line) {
  // Without a header this line does not count toward kMaxReports; it is dropped only with the
  // block it falls into.
  AddToErrorLog(file, SysInfoDateTimeText(TraceNow()) + " " + line);
}
