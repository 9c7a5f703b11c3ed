/*
 * Runs one background thread that, about once a second, accepts at most one command from a local
 * client and checks whether the main thread's heartbeat has gone silent for longer than the frozen
 * limit. StartTraceThread creates a wake eventfd and the thread, waits until the thread has
 * published its id, then binds an abstract Unix socket named after that id. It hands the socket
 * over through listenFd, which also releases the thread from its startup wait. StopTraceThread
 * sets the terminate flag, signals the eventfd and joins the thread before closing the
 * descriptors. SendTraceCommand is the client side: it checks that the socket belongs to a
 * same-user process that owns that thread id. The serving side checks the peer's uid, parses a
 * decimal command and hands it to RunTraceCommand, which mostly writes text into the trace log
 * file.
 */
#include "tracing/mytracethread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <execinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/myascii.h"
#include "platform/myclock.h"
#include "platform/mycrashgate.h"
#include "platform/myfileio.h"
#include "platform/mythread.h"
#include "tracing/mydevtrace.h"
#include "tracing/myexcept.h"
#include "tracing/mytrace.h"
#include "tracing/mytracecipher.h"
#include "tracing/mytraceresolve.h"
#include "tracing/mytraceutils.h"

std::atomic<int32_t> FrozenLimitSeconds{0};
std::atomic<bool> TraceWindowOn{true};
std::atomic<bool> CrashAutoContinue{false};

namespace {

// The trace thread's stack size (4 MiB), set through the pthread attribute in StartTraceThread.
constexpr size_t kThreadStack = 4194304;
// Each loop turn waits this long on the wake eventfd, so commands and the frozen check run about
// once a second, while a stop request ends the wait at once.
constexpr int kLoopWaitMs = 1000;
// Cap on how long SendTraceCommand retries a connect that fails because the queue is full; the
// caller's timeout is clamped to the range 0 to this value.
constexpr int32_t kQueueWaitMs = 1000;

// Monotonic milliseconds of the last heartbeat. It stays 0 until TraceHeartbeat runs, and
// StartTraceThread calls TraceHeartbeat first so FrozenCheck never measures from 0.
std::atomic<int64_t> HeartbeatMs{0};
// The only uid ServeOneClient answers; it starts as this process's real uid.
std::atomic<uint32_t> PeerUid{static_cast<uint32_t>(getuid())};

// State of the single trace thread. listenFd is -1 while the socket is not set up yet, -2 when
// binding failed, and a descriptor otherwise. threadId is 0 until the thread stores its own id.
struct TraceThreadState {
  pthread_t thread{};
  bool running = false;
  int wakeFd = -1;
  std::atomic<int> listenFd{-1};
  std::atomic<uint32_t> threadId{0};
  std::atomic<bool> terminate{false};
};
TraceThreadState& ThreadState() {
  // Allocated on the heap and never deleted, so the state is not destroyed at exit while the
  // thread may still use it.
  static auto* s = new TraceThreadState;
  return *s;
}

std::string& CachedLogName() {
  static auto* name = new std::string;
  return *name;
}
std::mutex& NameLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Accepts only 1 to 20 decimal digits after trimming. Twenty digits can exceed uint64, in which
// case strtoull sets ERANGE, so "99999999999999999999" is refused rather than clamped.
bool ParseCommand(const std::string& line, uint64_t& command) {
  const std::string t = TraceTrim(line);
  if (t.empty() || t.size() > 20 || t.find_first_not_of("0123456789") != std::string::npos)
    return false;
  errno = 0;
  const unsigned long long v = std::strtoull(t.c_str(), nullptr, 10);
  if (errno != 0) return false;
  command = v;
  return true;
}

// Only these enum values run; any other parsed number is answered "ignored".
bool IsTraceCommand(uint64_t c) {
  return c == kTraceCmdWriteLog || c == kTraceCmdDumpMain || c == kTraceCmdCancelDump ||
         c == kTraceCmdResolveFile || c == kTraceCmdProfileOn || c == kTraceCmdProfileWrite ||
         c == kTraceCmdProfileReset;
}

// One waiting client at most per loop turn, so commands run once a second.
void ServeOneClient(int listenFd) {
  // The listening socket is non-blocking, so with no pending client this fails at once and the
  // turn moves on to the frozen check.
  const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ucred peer{};
  socklen_t size = sizeof peer;
  // SO_PEERCRED gives the credentials of the process that connected; only a peer whose uid equals
  // PeerUid is served.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      static_cast<uint32_t>(peer.uid) != PeerUid.load()) {
    close(fd);  // another user's program is not served
    return;
  }
  std::string line;
  char buf[64];
  // Gathers bytes until a newline arrives or 64 bytes are in. Each read waits at most 500 ms, so a
  // client that sends nothing costs one such wait.
  while (line.find('\n') == std::string::npos && line.size() < 64) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 500) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  uint64_t command = 0;
  // Only the text before the first newline counts. With no newline the whole buffer is parsed, so
  // "1" sent without a newline still runs command 1.
  const bool known =
      ParseCommand(line.substr(0, line.find('\n')), command) && IsTraceCommand(command);
  if (known) RunTraceCommand(command);
  // SendTraceCommand returns true only for the exact reply "ok\n".
  const char* answer = known ? "ok\n" : "ignored\n";
  (void)!write(fd, answer, std::strlen(answer));
  close(fd);
}

// Kills the program when the silence, counted in whole seconds, exceeds the limit. With a limit of
// 30, 30999 ms of silence gives 30 and passes, while 31000 ms gives 31 and ends the program.
void FrozenCheck() {
  const int32_t limit = FrozenLimitSeconds.load();
  // A crash record takes as long as the machine lets it, with the main thread
  // silent; its own limit ends it, so the report is not cut here.
  if (limit <= 0 || MyGate_Crashing()) return;
  const int64_t silent = static_cast<int64_t>(MyPlatform_MonotonicMs()) - HeartbeatMs.load();
  if (silent / 1000 <= limit) return;
  // The resolved trace log goes to the assertion handler first, where one is installed; then the
  // process ends at once.
  TraceAssert(false, "KILL FROZEN APP\r\n" + ResolveTraceTokens(BuildTraceLog(true)));
  TerminateApplication();
}

// Each turn serves at most one client, runs the frozen check, then sleeps on the wake eventfd. A
// write to the eventfd ends the loop at once, and the terminate flag catches a stop that lands
// between turns.
void* ThreadMain(void*) {
  TraceThreadState& s = ThreadState();
  s.threadId.store(MyPlatform_ThreadId());
  MY_TRACE("mytracethread.TMyTraceThread.Execute");
  SetTraceThreadName("TMyTraceThread", "");
  while (!s.terminate.load()) {
    const int listenFd = s.listenFd.load();
    if (listenFd >= 0) ServeOneClient(listenFd);
    FrozenCheck();
    pollfd p{s.wakeFd, POLLIN, 0};
    if (poll(&p, 1, kLoopWaitMs) > 0) break;
  }
  return nullptr;
}

}  // namespace

// Called by the main thread; each call restarts the frozen countdown.
void TraceHeartbeat() { HeartbeatMs.store(static_cast<int64_t>(MyPlatform_MonotonicMs())); }
int64_t TraceHeartbeatMs() { return HeartbeatMs.load(); }

void SetTraceCommandPeerUid(uint32_t uid) { PeerUid.store(uid); }

// The thread id makes the name unique per running thread, so a client needs only the id to reach
// it.
std::string TraceSocketName(uint32_t threadId) {
  return "com.korvel.mytrace." + std::to_string(threadId);
}

// The initializer zeroes sun_path, so its first byte stays NUL and the name falls into the
// abstract namespace.
sockaddr_un TraceSocketAddress(uint32_t threadId, socklen_t& length) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string name = TraceSocketName(threadId);
  // Abstract namespace: a leading NUL, no file to plant or to leave behind.
  std::memcpy(a.sun_path + 1, name.data(), name.size());
  // The length counts the leading NUL and the name but no terminator, because abstract names are
  // matched by exactly these bytes.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return a;
}

std::string TraceLogFileName() {
  // The name is cached under the lock once a temp folder is known. While there is none, the empty
  // result is not cached and every call asks again.
  std::lock_guard<std::mutex> hold(NameLock());
  std::string& name = CachedLogName();
  // The private folder (never the shared /tmp), so nobody else can plant the file.
  if (name.empty()) {
    const std::string folder = TraceTempFolder();
    if (!folder.empty()) name = folder + "korvel_tracelog.dat";
  }
  return name;
}

std::string TraceCommandFileName() {
  const std::string log = TraceLogFileName();
  // The command file sits beside the log. Both names are empty when there is no temp folder, and
  // RunTraceCommand then skips the delete.
  return log.empty() ? std::string() : log + ".$$$";
}

void StartTraceThread() {
  TraceAssert(MyPlatform_IsMainThread(), "not in MainThread");
  TraceThreadState& s = ThreadState();
  // running is changed only here and in StopTraceThread.
  if (s.running) return;
  SetTraceDumpMainStackFn(&DumpMainStack);
  // A fresh heartbeat goes first so the first FrozenCheck does not measure silence from 0.
  TraceHeartbeat();
  s.terminate.store(false);
  // The eventfd must exist before the thread does, because the thread polls it while waiting for
  // the socket. If it cannot be made, nothing starts and running stays false.
  s.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.wakeFd < 0) return;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStack);
  // The socket is named after the thread id, which the thread learns first;
  // it binds before the thread serves anything.
  s.threadId.store(0);
  const int created = pthread_create(
      &s.thread, &attr,
      [](void*) -> void* {
        MyPlatform_ArmSignalStack();
        TraceThreadState& st = ThreadState();
        // Stores the id the main thread spins on, then sleeps in 5 ms polls until listenFd leaves
        // -1 (becoming a descriptor or -2) or terminate is set.
        st.threadId.store(MyPlatform_ThreadId());
        // Wait for the socket (or for the main thread to give up on it).
        pollfd p{st.wakeFd, POLLIN, 0};
        while (st.listenFd.load() == -1 && !st.terminate.load()) poll(&p, 1, 5);
        return ThreadMain(nullptr);
      },
      nullptr);
  pthread_attr_destroy(&attr);
  if (created != 0) {
    close(s.wakeFd);
    s.wakeFd = -1;
    return;
  }
  // Set before the spin, so a later StopTraceThread joins this thread. The spin waits for the
  // thread's id, which names the socket.
  s.running = true;
  while (s.threadId.load() == 0) usleep(100);
  // Non-blocking so that accept4 in ServeOneClient returns at once when nobody is waiting.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  socklen_t length = 0;
  const sockaddr_un address = TraceSocketAddress(s.threadId.load(), length);
  // Up to 8 clients can wait, and one is served per turn. Connects beyond that fail with EAGAIN,
  // which SendTraceCommand retries.
  if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      listen(fd, 8) == 0) {
    s.listenFd.store(fd);
  } else {
    if (fd >= 0) close(fd);
    s.listenFd.store(-2);  // no command channel; the frozen watch still runs
  }
}

void StopTraceThread() {
  TraceAssert(MyPlatform_IsMainThread(), "not in MainThread");
  TraceThreadState& s = ThreadState();
  if (!s.running) return;
  // The flag together with the eventfd write wakes both the startup wait and the loop's poll. The
  // eventfd is never read, so it stays signalled until it is closed.
  s.terminate.store(true);
  const uint64_t one = 1;
  (void)!write(s.wakeFd, &one, sizeof one);
  // Joined before the descriptors are closed, so the thread never polls or accepts on a closed
  // descriptor.
  pthread_join(s.thread, nullptr);
  s.running = false;
  if (s.listenFd.load() >= 0) close(s.listenFd.load());
  s.listenFd.store(-1);
  close(s.wakeFd);
  s.wakeFd = -1;
  s.threadId.store(0);
}

uint32_t TraceThreadId() {
  TraceThreadState& s = ThreadState();
  return s.running ? s.threadId.load() : 0;
}

// The trace log is written for the asking tool, which finds no file when a
// write failed; nobody else is told.
void RunTraceCommand(uint64_t command) {
  switch (command) {
    case kTraceCmdWriteLog:
      // Writing the log also withdraws any pending request for a main-thread dump.
      DumpMainStackRequested.store(false);
      (void)TraceSaveText(TraceLogFileName(), BuildTraceLog(true));
      break;
    case kTraceCmdDumpMain:
      DumpMainStackRequested.store(true);
      break;
    case kTraceCmdCancelDump:
      DumpMainStackRequested.store(false);
      break;
    // Loads the text a tool left in the command file and deletes that file. It then writes the
    // text, with tokens resolved and addresses mapped, into the log file; a missing command file
    // leaves the input empty.
    case kTraceCmdResolveFile: {
      std::string text;
      const std::string file = TraceCommandFileName();
      TraceLoadText(file, text);
      if (!file.empty()) MyPlatform_DeleteFile(file);
      (void)TraceSaveText(TraceLogFileName(), MapAddresses(ResolveTraceTokens(text)));
      break;
    }
    case kTraceCmdProfileOn:
      EnableProfiling();
      break;
    case kTraceCmdProfileWrite:
      (void)TraceSaveText(TraceLogFileName(), BuildProfileTable());
      break;
    case kTraceCmdProfileReset:
      ResetProfile();
      break;
    default:
      break;
  }
}

// Only when TraceDebugOn is set is a machine stack taken: up to 21 frames, frame 0 (this function)
// dropped, each written as "  $<hex>" and mapped to names. Otherwise the stack part stays empty
// and the trace log is still written.
void DumpMainStack() {
  TraceAssert(MyPlatform_IsMainThread(), "not in MainThread");
  std::string machine;
  if (TraceDebugOn()) {
    void* frames[21];
    const int n = backtrace(frames, 21);
    std::string lines;
    for (int i = 1; i < n; ++i)
      lines += "  $" + HexAddress(reinterpret_cast<uint64_t>(frames[i])) + "\r\n";
    machine = MapAddresses(lines);
  }
  // The tracer's own frames are left out.
  static const char* const kOwn[] = {"umytrace",     "mytraceenter",  "mytraceleave",
                                     "mytraceping",  "mytrace_enter", "mytrace_leave",
                                     "mytracescope", "dumpmainstack", "servedumprequest"};
  std::string kept;
  size_t start = 0;
  // Splits on LF, strips one trailing CR and keeps a non-empty line only when its lowercase copy
  // contains none of the names above. A line holding "MyTraceEnter", for example, is dropped.
  while (start < machine.size()) {
    size_t end = machine.find('\n', start);
    if (end == std::string::npos) end = machine.size();
    std::string line = machine.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string lower = MyAscii_LowerCopy(line);
    bool own = false;
    for (const char* k : kOwn) own = own || lower.find(k) != std::string::npos;
    if (!own && !line.empty()) kept += line + "\r\n";
  }
  // Like the commands' writes: a failed one leaves the tool no file.
  (void)TraceSaveText(TraceLogFileName(),
                      "Callstack (Mainthread):\r\n" + kept + "\r\n\r\n" + BuildTraceLog(true));
}

// Empty unless tracing has started and profiling is on. Each routine with at least one call gives
// one tab-separated line: name, calls, total ms, max ms.
std::string BuildProfileTable() {
  if (!MyTrace_Started() || !TraceProfilingOn()) return {};
  const std::string key = TraceDevKey();
  std::string out;
  for (const TTraceProfileEntry& e : GetTraceProfile()) {
    if (e.calls == 0) continue;
    std::string name = GetRoutineText(e.id);
    // A "[$1:body]" token is cut down to its body, which is deciphered with the developer key;
    // without a key the body stays enciphered.
    if (name.rfind("[$1:", 0) == 0 && name.back() == ']') name = name.substr(4, name.size() - 5);
    if (!key.empty()) name = DecipherName(name, key);
    out += name + "\t" + std::to_string(e.calls) + "\t" + std::to_string(e.totalMs) + "\t" +
           std::to_string(e.maxMs) + "\r\n";
  }
  return out;
}

// Connects, checks who owns the socket, sends the command as one line and reads one reply line.
bool SendTraceCommand(uint32_t threadId, const std::string& command, int32_t timeoutMs) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t length = 0;
  const sockaddr_un address = TraceSocketAddress(threadId, length);
  // The thread takes one client a second; a queue that stays full (a flood)
  // is given up on after a short while instead of hanging the caller.
  const uint64_t start = MyPlatform_MonotonicMs();
  // A timeoutMs of 5000 gives a 1000 ms connect budget, and 0 gives a single attempt. A
  // non-blocking connect to a full queue fails with EAGAIN and is retried every 20 ms.
  const uint64_t queueWait = static_cast<uint64_t>(std::clamp(timeoutMs, 0, kQueueWaitMs));
  while (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    if ((errno != EAGAIN && errno != EINTR) || MyPlatform_MonotonicMs() - start >= queueWait) {
      close(fd);
      return false;
    }
    poll(nullptr, 0, 20);
  }
  // As the thread serves only its own user, only a socket of this user bound by
  // the process that runs that thread is the program's: anyone may bind the
  // name first.
  ucred server{};
  socklen_t size = sizeof server;
  // A thread id is a kernel task id, so /proc/<pid>/task/<id> exists only when that process holds
  // that thread.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &server, &size) != 0 ||
      static_cast<uint32_t>(server.uid) != static_cast<uint32_t>(getuid()) ||
      !MyPlatform_DirExists("/proc/" + std::to_string(server.pid) + "/task/" +
                            std::to_string(threadId))) {
    close(fd);
    return false;
  }
  const std::string line = command + "\n";
  (void)!write(fd, line.data(), line.size());
  std::string answer;
  char buf[64];
  // Each poll waits up to timeoutMs, so a reply arriving in pieces can take longer than that in
  // total; at most 64 bytes are gathered.
  while (answer.find('\n') == std::string::npos && answer.size() < sizeof buf) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  // "ignored\n", a partial reply and no reply at all each give false.
  return answer == "ok\n";
}
