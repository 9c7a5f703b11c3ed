#include "tracing/mycrashsignal.h"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>

#include "platform/mycrashgate.h"
#include "platform/myfileio.h"
#include "platform/myfolders.h"
#include "platform/myprocess.h"
#include "platform/mythread.h"
#include "tracing/myexcept.h"
#include "tracing/mymapfile.h"
#include "tracing/mysafetext.h"
#include "tracing/mysysinfo.h"
#include "tracing/mytrace.h"
#include "tracing/mytracethread.h"
#include "tracing/mytraceutils.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// How a session or a closing window asks a process to end: not while it
// writes its crash record.
constexpr int kCloseSignals[] = {SIGTERM, SIGHUP, SIGINT};
// The crashing thread's name from the handler's first system call on: what
// tells a close from outside that the process is in its crash handler. No
// other thread of ours or of a library takes it (at most 15 bytes).
constexpr char kInHandlerThreadName[] = "mycrash-handler";
static_assert(sizeof kInHandlerThreadName <= 16, "a thread's name holds 15 bytes");
constexpr size_t kNameMax = 64;
constexpr size_t kPathMax = 4096;
const char kReportSwitch[] = "--crash-report=";

// Filled before any crash; the handler only reads them. The record is made
// in the private folder held open from the start, under its part name until
// it is whole: a folder put in its place later is never written, and no
// reader ever finds a record cut short.
int DumpFolder = -1;
char DumpPath[kPathMax];
char DumpName[kNameMax];
char DumpPartName[kNameMax];
char ExePath[kPathMax];
char ErrorLogPath[kPathMax];
std::atomic<bool> Silent{false};
std::atomic<bool> Installed{false};
std::atomic<bool> Reportable{false};

void CopyPath(char* target, const std::string& s) {
  const size_t n = s.size() < kPathMax - 1 ? s.size() : kPathMax - 1;
  std::memcpy(target, s.data(), n);
  target[n] = '\0';
}

// Async-signal-safe output: write(2) with our own number formatting.
void Put(int fd, const char* s) { SafeWrite(fd, s); }
void PutHex(int fd, unsigned long long v) {
  char b[16];
  TSafeText t(b, sizeof b);
  t.AddHex(v);
  SafeWrite(fd, t.Data(), t.Size());
}
void PutDec(int fd, unsigned long long v) {
  char b[24];
  TSafeText t(b, sizeof b);
  t.AddDec(v);
  SafeWrite(fd, t.Data(), t.Size());
}

unsigned long long InstructionPointer(void* context) {
#if defined(__x86_64__)
  return static_cast<unsigned long long>(
      static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<unsigned long long>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

std::string RecordName(long pid, bool whole) {
  return "crash-" + std::to_string(pid) + (whole ? ".dmp" : ".dmp.part");
}

void SetDisposition(int signal, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(signal, &sa, nullptr);
}

// The reporter's start, made ready before any crash: a crashed process may
// hold any lock (its heap's too), so the start takes none. posix_spawn starts
// it as vfork does, without fork's handlers and without an allocation.
posix_spawnattr_t ReporterAttributes;
char ReporterSwitch[kPathMax + sizeof kReportSwitch];
char* ReporterArguments[] = {ExePath, ReporterSwitch, nullptr};
// The environment as it was when reports were enabled.
std::atomic<char**> ReporterEnvironment{nullptr};

void PrepareReporter() {
  posix_spawnattr_init(&ReporterAttributes);
  // Neither the handler's blocked signals nor the ignored close signals carry
  // over into the reporter; but until it runs, the new process is a copy of
  // this one, which a close may take for the crashed program itself and
  // signal: the close signals stay held back until the reporter drops what
  // came meanwhile (MyCrash_OpenReporterToCloseSignals).
  sigset_t held;
  sigemptyset(&held);
  for (int s : kCloseSignals) sigaddset(&held, s);
  posix_spawnattr_setsigmask(&ReporterAttributes, &held);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : kCloseSignals) sigaddset(&defaults, s);
  for (int s : kSignals) sigaddset(&defaults, s);
  sigaddset(&defaults, SIGALRM);
  posix_spawnattr_setsigdefault(&ReporterAttributes, &defaults);
  // A fresh session: the reporter outlives this process and its terminal group.
  posix_spawnattr_setflags(&ReporterAttributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::memcpy(ReporterSwitch, kReportSwitch, sizeof kReportSwitch - 1);
  std::memcpy(ReporterSwitch + sizeof kReportSwitch - 1, DumpPath, std::strlen(DumpPath) + 1);
}

void KeepEnvironment() {
  size_t n = 0;
  while (environ != nullptr && environ[n] != nullptr) ++n;
  // Kept for good: a crash may come at any time.
  auto** copy = new char*[n + 1];
  for (size_t i = 0; i < n; ++i) copy[i] = strdup(environ[i]);
  copy[n] = nullptr;
  ReporterEnvironment.store(copy);
}

[[noreturn]] void StartReporterAndEnd() {
  pid_t child = 0;
  char** env = ReporterEnvironment.load();
  posix_spawn(&child, ExePath, nullptr, &ReporterAttributes, ReporterArguments,
              env != nullptr ? env : environ);
  _exit(0);
}

// Nothing to report: the signal does what it does without a handler, so the
// shell sees the crash (and a core dump is made where they are on).
[[noreturn]] void EndAsUnhandled(int signal) {
  SetDisposition(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context);

// The stack the handler moves to on a thread that has none of its own: one
// is enough, as one thread at a time writes a record.
alignas(64) char SpareStack[256 * 1024];
// The thread that moved there, until the signal is back.
std::atomic<uintptr_t> MovedThread{0};

bool OnSignalStack() {
  stack_t current{};
  return sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_ONSTACK) != 0;
}

void ArmFatalHandlers() {
  struct sigaction sa {};
  sa.sa_sigaction = &OnFatalSignal;
  // Held back from the start of the handler until it ignores them.
  sigemptyset(&sa.sa_mask);
  for (int s : kCloseSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

void OnRecordLimit(int) {
  unlinkat(DumpFolder, DumpPartName, 0);
  EndAsUnhandled(SIGALRM);
}

// A close signal the process left to its default ends it as the signal
// does, unless a crash record is being written: then the crash ends it.
void OnCloseSignal(int signal) {
  if (!MyGate_TakeForClose()) return;
  SetDisposition(signal, SIG_DFL);
  // Held back until the handler returns, then it ends the process.
  raise(signal);
}

void CatchDefaultCloseSignals() {
  struct sigaction sa {};
  sa.sa_handler = &OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kCloseSignals) sigaddset(&sa.sa_mask, s);
  for (int s : kCloseSignals) {
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && !(before.sa_flags & SA_SIGINFO) &&
        before.sa_handler == SIG_DFL)
      sigaction(s, &sa, nullptr);
  }
}

// ---- The stack walk --------------------------------------------------------
// A stack that cannot be read (a jump to nowhere, a smashed frame) makes the
// unwinder fault. Such a fault ends only the walk: what was read is kept and
// the record goes on.

constexpr int kMaxFrames = 64;
// Outside the walker's frame, so that what the unwinder stored before a fault
// is still there after the jump back.
void* WalkFrames[kMaxFrames];
bool WalkCut = false;
sigjmp_buf WalkEscape;
std::atomic<uintptr_t> Walker{0};

void OnWalkFault(int signal, siginfo_t* info, void* context) {
  if (Walker.load() == reinterpret_cast<uintptr_t>(pthread_self())) {
    Walker.store(0);
    siglongjmp(WalkEscape, 1);
  }
  // Another thread's crash: it waits for this one's record.
  OnFatalSignal(signal, info, context);
}

void ArmWalkHandlers() {
  struct sigaction sa {};
  sa.sa_sigaction = &OnWalkFault;
  sigemptyset(&sa.sa_mask);
  for (int s : kCloseSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int s : kSignals) sigaction(s, &sa, nullptr);
  sigset_t faults;
  sigemptyset(&faults);
  for (int s : kSignals) sigaddset(&faults, s);
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
}

// Runs fn(arg); a fault in it ends only fn. False after such a fault. The
// walk's handlers must be armed.
bool RunGuarded(void (*fn)(void*), void* arg) {
  if (sigsetjmp(WalkEscape, 1) != 0) return false;
  Walker.store(reinterpret_cast<uintptr_t>(pthread_self()));
  fn(arg);
  Walker.store(0);
  return true;
}

// Copies memory of this process; false where none is readable. The walk's
// handlers must be armed.
bool ReadGuarded(unsigned long long address, void* to, size_t size) {
  if (sigsetjmp(WalkEscape, 1) != 0) return false;
  Walker.store(reinterpret_cast<uintptr_t>(pthread_self()));
  const auto* from = reinterpret_cast<const volatile unsigned char*>(address);
  auto* bytes = static_cast<unsigned char*>(to);
  for (size_t i = 0; i < size; ++i) bytes[i] = from[i];
  Walker.store(0);
  return true;
}

// A jump to where no code is (through a bad pointer) leaves the caller's
// return address where the call put it. The walk then starts from there, as
// if the call had returned; the record keeps the faulting address itself.
// 0 when the faulting instruction can be read, or the return address cannot.
unsigned long long StepOutOfUnmappedCode(void* context, unsigned long long ip) {
  unsigned char code;
  if (context == nullptr || ReadGuarded(ip, &code, 1)) return 0;
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  unsigned long long back = 0;
  const auto sp = static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_RSP]);
  if (!ReadGuarded(sp, &back, sizeof back) || back == 0) return 0;
  // The unwinder takes the faulting frame's registers from the context; the
  // handler never returns, so nothing resumes from them.
  uc->uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(back);
  uc->uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(sp + sizeof back);
  return back;
#elif defined(__aarch64__)
  const auto back = static_cast<unsigned long long>(uc->uc_mcontext.regs[30]);
  if (back == 0) return 0;
  uc->uc_mcontext.pc = back;
  return back;
#else
  return 0;
#endif
}

// The frames the unwinder could read into WalkFrames, and their count;
// WalkCut when a fault ended the walk.
int WalkStack() {
  std::memset(WalkFrames, 0, sizeof WalkFrames);
  WalkCut = false;
  if (sigsetjmp(WalkEscape, 1) == 0) {
    Walker.store(reinterpret_cast<uintptr_t>(pthread_self()));
    const int n = backtrace(WalkFrames, kMaxFrames);
    Walker.store(0);
    return n;
  }
  // The unwinder fills the frames in order: those read before the fault are
  // the ones up to the first empty slot.
  WalkCut = true;
  int n = 0;
  while (n < kMaxFrames && WalkFrames[n] != nullptr) ++n;
  return n;
}

// The callers of the faulting frame as " ADDRESS" each, then the line's end;
// a walk cut short by a fault adds "pcscut=1".
void PutCallerFrames(int fd, void* context, unsigned long long ip) {
  ArmWalkHandlers();
  const unsigned long long back = StepOutOfUnmappedCode(context, ip);
  const unsigned long long start = back != 0 ? back : ip;
  const int n = WalkStack();
  const bool cut = WalkCut;
  // The frames below the walk's start are the handler and the kernel's
  // return path; the faulting instruction itself is the report's first line,
  // the return address it would have come back to is a caller.
  int from = -1;
  for (int i = 0; i < n; ++i) {
    if (reinterpret_cast<unsigned long long>(WalkFrames[i]) == start) {
      from = back != 0 ? i : i + 1;
      break;
    }
  }
  if (from < 0 && cut) {
    from = n;
    if (back != 0) {
      Put(fd, " ");
      PutHex(fd, back);
    }
  }
  if (from < 0) from = n > 2 ? 2 : n;
  for (int i = from; i < n; ++i) {
    Put(fd, " ");
    PutHex(fd, reinterpret_cast<unsigned long long>(WalkFrames[i]));
  }
  Put(fd, cut ? "\npcscut=1\n" : "\n");
}

// A thread that is not ours has no stack for the handler, and what room its
// own stack has left is unknown: one of 16 KiB has too little. It is given
// the spare stack and the signal comes again there: a fault as its
// instruction runs again, a signal sent to it as it is sent again. False
// when it cannot move; it then goes on where it is.
bool MoveToSpareStack(int signal, const siginfo_t* info, void* context, uintptr_t self) {
  stack_t spare{};
  spare.ss_sp = SpareStack;
  spare.ss_size = sizeof SpareStack;
  if (context == nullptr || sigaltstack(&spare, nullptr) != 0) return false;
  MovedThread.store(self);
  // The reset disposition is ours again, and the close signals stay held
  // back in this thread after the return, as inside the handler.
  ArmFatalHandlers();
  auto* uc = static_cast<ucontext_t*>(context);
  for (int s : kCloseSignals) sigaddset(&uc->uc_sigmask, s);
  // The return restores the signal stack the context names.
  uc->uc_stack = spare;
  // Held back until the return.
  if (info == nullptr || info->si_code <= 0) raise(signal);
  // A fault that does not come again must not leave the process crashing for good.
  SetDisposition(SIGALRM, &OnRecordLimit);
  alarm(kMyCrashRecordSeconds);
  return true;
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  // First of all: from here on a close signal taken by any other thread
  // waits for the record (a system call here could let one in under load).
  const uintptr_t self = reinterpret_cast<uintptr_t>(pthread_self());
  if (const uintptr_t holder = MyGate_TakeForCrash(self); holder != 0) {
    // Another thread is writing the dump, or a close signal is ending the
    // process; this one waits for the end.
    if (holder != self)
      for (;;) pause();
    // Back on a stack of its own, the signal goes on as it began.
    if (MovedThread.load() != self || !OnSignalStack()) {
      // A fault while writing the record: what there is of it is no record,
      // and the crash ends the process as it would without the handler.
      unlinkat(DumpFolder, DumpPartName, 0);
      EndAsUnhandled(signal);
    }
    MovedThread.store(0);
  }
  // The handler's first system call, before any that can be held up: from
  // here on a close waits for this process (MyCrash_InHandler).
  prctl(PR_SET_NAME, kInHandlerThreadName, 0, 0, 0);
  const long tid = syscall(SYS_gettid);
  if (Silent.load()) _exit(0);
  if (!Reportable.load() || DumpFolder < 0) EndAsUnhandled(signal);
  if (!OnSignalStack() && MoveToSpareStack(signal, info, context, self)) return;
  // A close asked for now waits for the record, also where a handler other
  // than ours takes the signal: the record's limit below ends the process all
  // the same.
  for (int s : kCloseSignals) SetDisposition(s, SIG_IGN);
  // Whatever happens below, the process must not hang; what it leaves is no record.
  SetDisposition(SIGALRM, &OnRecordLimit);
  alarm(kMyCrashRecordSeconds);
  // Always a new file: one that is there already is not ours to write into.
  unlinkat(DumpFolder, DumpPartName, 0);
  const int fd =
      openat(DumpFolder, DumpPartName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) EndAsUnhandled(signal);
  const unsigned long long ip = InstructionPointer(context);
  const bool main = tid == static_cast<long>(getpid());
  Put(fd, "signal=");
  PutDec(fd, static_cast<unsigned>(signal));
  Put(fd, "\nip=");
  PutHex(fd, ip);
  Put(fd, "\nfault=");
  PutHex(fd, reinterpret_cast<unsigned long long>(info != nullptr ? info->si_addr : nullptr));
  Put(fd, "\ntid=");
  PutDec(fd, static_cast<unsigned long long>(tid));
  Put(fd, main ? "\nmain=1\nbase=" : "\nmain=0\nbase=");
  PutHex(fd, TraceImageBase());
  Put(fd, "\nerrorlog=");
  Put(fd, ErrorLogPath);
  // The handler's settings hold for the reporter too.
  Put(fd, CrashAutoContinue.load() ? "\nautocontinue=1\nlimit=" : "\nautocontinue=0\nlimit=");
  const int32_t limit = FrozenLimitSeconds.load();
  PutDec(fd, static_cast<unsigned long long>(limit > 0 ? limit : 0));
  Put(fd, "\npcs=");
  PutCallerFrames(fd, context, ip);
  // Nothing below takes a lock or allocates: the heap may be what broke, and
  // another thread may hold any lock for good. A fault while the tracer's
  // stacks are read ends only that reading.
  static char traceText[1 << 20];
  static char nameText[1024];
  TSafeText trace(traceText, sizeof traceText);
  TSafeText name(nameText, sizeof nameText);
  struct Texts {
    TSafeText* trace;
    TSafeText* name;
  } texts{&trace, &name};
  RunGuarded(
      [](void* t) {
        MyTrace_CrashTexts(*static_cast<Texts*>(t)->trace, *static_cast<Texts*>(t)->name);
      },
      &texts);
  SafeWriteBlock(fd, "name", name.Data(), name.Size());
  SysInfo_WriteForCrash(fd);
  SafeWriteBlock(fd, "trace", trace.Data(), trace.Size());
  if (close(fd) != 0 || renameat(DumpFolder, DumpPartName, DumpFolder, DumpName) != 0) {
    unlinkat(DumpFolder, DumpPartName, 0);
    EndAsUnhandled(signal);
  }
  StartReporterAndEnd();
}

[[noreturn]] void OnTerminate() {
  static std::atomic<bool> once{false};
  if (once.exchange(true) || Silent.load()) _exit(0);
  try {
    const std::exception_ptr e = std::current_exception();
    std::string log;
    if (e != nullptr) {
      log = BuildErrorLog(e);
    } else {
      TErrorLogParts p;
      p.systemInfo = GetSystemInfoText();
      p.hasException = true;
      p.className = "std::terminate";
      p.message = "terminate called without an active exception";
      p.mainThread = MyPlatform_IsMainThread();
      p.threadId = p.mainThread ? MyPlatform_MainThreadId() : MyPlatform_ThreadId();
      p.threadName = GetTraceThreadName(p.threadId);
      p.crashCallStack = GetCrashCallStack(p.threadId);
      log = BuildErrorLogFrom(p);
    }
    TMyExcept* except = MyExcept_Instance();
    except->HandleExceptionOnMainThread(log, false, 30000);
  } catch (...) {
  }
  _exit(0);
}

std::string ValueOf(const std::map<std::string, std::string>& m, const char* key) {
  const auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

unsigned long long Hex(const std::string& s) { return std::strtoull(s.c_str(), nullptr, 16); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The handler's trace names no source lines: the code map adds them, as the
// tracer's own trace log has them (without a map the report's annotation
// adds those of the debug information).
std::string WithMapLines(const std::string& trace) {
  if (!HasAppendedMap()) return trace;
  std::string out;
  size_t pos = 0;
  while (pos < trace.size()) {
    const size_t eol = trace.find("\r\n", pos);
    std::string line = trace.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? trace.size() : eol + 2;
    // A caller's line; the top entry's marker names no address.
    if (line.rfind("  [x", 0) == 0 && line.size() > 20 && line[20] == ']' &&
        line.compare(4, 16, "0000000000000001") != 0)
      line += MapTraceAnnotation(line.substr(4, 16));
    out += line;
    if (eol != std::string::npos) out += "\r\n";
  }
  return out;
}

// The error log of a data folder that only this user can write.
bool IsDataFolderErrorLog(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash != std::string::npos &&
         path.compare(slash + 1, std::string::npos, kMyErrorLogName) == 0 &&
         MyPlatform_FolderFault(FolderOf(path)).empty();
}

}  // namespace

void MyCrash_InstallHandlers() {
  if (Installed.exchange(true)) return;
  CopyPath(ExePath, MyPlatform_ExePath());
  // Only a folder nobody else can enter: elsewhere another user could read
  // the dump or change it before the reporter reads it.
  const std::string temp = TraceTempFolder();
  DumpFolder = temp.empty() ? -1 : MyPlatform_OpenPrivateFolder(temp);
  if (DumpFolder >= 0) {
    CopyPath(DumpPath, temp + RecordName(getpid(), true));
    CopyPath(DumpName, RecordName(getpid(), true));
    CopyPath(DumpPartName, RecordName(getpid(), false));
    PrepareReporter();
  }
  // backtrace() loads its unwinder at the first call; that must not happen
  // inside a signal handler.
  void* warm[2];
  backtrace(warm, 2);
  MyPlatform_ArmSignalStack();
  ArmFatalHandlers();
  CatchDefaultCloseSignals();
  std::set_terminate(&OnTerminate);
}

void MyCrash_SetErrorLogFile(const std::string& name) { CopyPath(ErrorLogPath, name); }

void MyCrash_SetTerminateSilently() {
  ErrorLogPath[0] = '\0';
  Silent.store(true);
}

void MyCrash_EnableReports() {
  if (!Reportable.exchange(true)) KeepEnvironment();
}

namespace {

std::string RecordPath(int32_t pid, bool whole) {
  const std::string temp = TraceTempFolder();
  return temp.empty() || pid <= 0 ? std::string() : temp + RecordName(pid, whole);
}

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool MyCrash_HoldsRecord(int32_t pid) {
  return IsPlainFile(RecordPath(pid, false)) || IsPlainFile(RecordPath(pid, true));
}

bool MyCrash_InHandler(int32_t pid) {
  // A name only the handler gives: the engine's threads hold back the close
  // signals and fatal ones for good, so a thread's mask tells nothing.
  for (const std::string& name : MyPlatform_ThreadNames(pid))
    if (name == kInHandlerThreadName) return true;
  return false;
}

void MyCrash_DropCutRecord(int32_t pid) {
  const std::string part = RecordPath(pid, false);
  if (!part.empty()) MyPlatform_DeleteFile(part);
}

bool MyCrash_IsReporterCall(int argc, const char* const* argv, std::string& dumpPath) {
  for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    const std::string a = argv[i];
    if (a.rfind(kReportSwitch, 0) == 0) {
      dumpPath = a.substr(sizeof kReportSwitch - 1);
      return !dumpPath.empty();
    }
  }
  return false;
}

void MyCrash_OpenReporterToCloseSignals() {
  sigset_t close;
  sigemptyset(&close);
  for (int s : kCloseSignals) {
    // Ignoring a signal drops it where it waits.
    SetDisposition(s, SIG_IGN);
    SetDisposition(s, SIG_DFL);
    sigaddset(&close, s);
  }
  pthread_sigmask(SIG_UNBLOCK, &close, nullptr);
}

std::string MyCrash_SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "Signal " + std::to_string(signal);
  }
}

std::string MyCrash_SignalMessage(int signal, unsigned long long address,
                                  unsigned long long faultAddress) {
  const std::string at = HexAddress(address);
  switch (signal) {
    case SIGSEGV:
      return "Access violation at address " + at + ", accessing " + HexAddress(faultAddress);
    case SIGBUS:
      return "Bus error at address " + at + ", accessing " + HexAddress(faultAddress);
    case SIGFPE:
      return "Arithmetic error at address " + at;
    case SIGILL:
      return "Illegal instruction at address " + at;
    case SIGABRT:
      return "Program aborted";
    default:
      return "Fatal signal at address " + at;
  }
}

std::string MyCrash_ReportFromDump(const std::string& dumpPath,
                                   TMyCrashReporterSettings* settings) {
  std::string dump;
  // Only a dump of our own making: anyone else's could name any file as the
  // error log and put their own lines into it.
  if (!MyPlatform_IsPrivateFolder(FolderOf(dumpPath)) ||
      !MyPlatform_ReadPrivateFile(dumpPath, dump, 64 << 20))
    return {};
  MyPlatform_DeleteFile(dumpPath);
  std::map<std::string, std::string> fields;
  size_t pos = 0;
  while (pos < dump.size()) {
    const size_t eol = dump.find('\n', pos);
    const std::string line =
        dump.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? dump.size() : eol + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (key == "name" || key == "trace" || SysInfoIsRecordKey(key)) {
      const size_t length = std::strtoull(value.c_str(), nullptr, 10);
      value = pos < dump.size() ? dump.substr(pos, length) : std::string();
      pos += length + 1;
    }
    fields[key] = value;
  }
  if (fields.find("signal") == fields.end()) return {};
  if (settings != nullptr) {
    settings->autoContinue = ValueOf(fields, "autocontinue") == "1";
    const long limit = std::strtol(ValueOf(fields, "limit").c_str(), nullptr, 10);
    settings->limitSeconds = limit > 0 && limit <= 86400 ? static_cast<int32_t>(limit) : 0;
  }
  const int signal = std::atoi(ValueOf(fields, "signal").c_str());
  const unsigned long long ip = Hex(ValueOf(fields, "ip"));
  TraceSetForeignImageBase(Hex(ValueOf(fields, "base")));
  TErrorLogParts p;
  p.systemInfo = SysInfoTextFromRecord(fields);
  p.hasException = true;
  p.className = MyCrash_SignalName(signal);
  p.message = MyCrash_SignalMessage(signal, ip, Hex(ValueOf(fields, "fault")));
  p.mainThread = ValueOf(fields, "main") == "1";
  p.threadId = static_cast<uint32_t>(std::strtoul(ValueOf(fields, "tid").c_str(), nullptr, 10));
  p.threadName = ValueOf(fields, "name");
  p.backTrace.push_back(ip);
  p.backTraceCut = ValueOf(fields, "pcscut") == "1";
  const std::string pcs = ValueOf(fields, "pcs");
  for (size_t i = 0; i < pcs.size();) {
    const size_t s = pcs.find_first_not_of(' ', i);
    if (s == std::string::npos) break;
    const size_t e = pcs.find(' ', s);
    p.backTrace.push_back(Hex(pcs.substr(s, e == std::string::npos ? std::string::npos : e - s)));
    i = e == std::string::npos ? pcs.size() : e;
  }
  const std::string trace = WithMapLines(ValueOf(fields, "trace"));
  if (!trace.empty()) p.crashCallStack = ExtractThreadBlock(p.threadId, trace) + trace;
  const std::string log = BuildErrorLogFrom(p);
  TMyExcept* except = MyExcept_Instance();
  const std::string errorLog = ValueOf(fields, "errorlog");
  if (IsDataFolderErrorLog(errorLog)) {
    except->SetErrorLogFile(errorLog);
    except->WriteErrorLogFile(log);
  }
  return log;
}
