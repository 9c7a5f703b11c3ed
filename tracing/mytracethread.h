#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstdint>
#include <string>

// The trace thread: serves commands that outside tools send (write the trace
// log, have the main thread dump its stack, resolve a text, profile), one per
// second, and ends a program whose main thread's heartbeat has been silent
// for longer than the frozen limit. Commands arrive on an abstract Unix
// socket named by the thread id; only peers of the same user are served.

// Written on the main thread by the handler component, read by the trace
// thread and the crash dialog.
extern std::atomic<int32_t> FrozenLimitSeconds;  // 0: no frozen-program kill
extern std::atomic<bool> TraceWindowOn;          // the hidden window is made
extern std::atomic<bool> CrashAutoContinue;      // the crash dialog counts down
// The heartbeat: monotonic milliseconds, so a clock change never counts as a freeze.
void TraceHeartbeat();
int64_t TraceHeartbeatMs();

// Main thread only (a developer assertion otherwise). A second start does nothing.
void StartTraceThread();
void StopTraceThread();
// The trace thread's id; 0 when it does not run.
uint32_t TraceThreadId();

// "korvel_tracelog.dat" in the private temp folder, and its command file.
std::string TraceLogFileName();
std::string TraceCommandFileName();

// The command numbers.
enum : uint64_t {
  kTraceCmdWriteLog = 1,
  kTraceCmdDumpMain = 2,
  kTraceCmdCancelDump = 3,
  kTraceCmdResolveFile = 4,
  kTraceCmdProfileOn = 100,
  kTraceCmdProfileWrite = 101,
  kTraceCmdProfileReset = 102,
};
// Runs one command as the trace thread does; other numbers are ignored.
void RunTraceCommand(uint64_t command);

// The main thread's part of command 2, run from its hooks.
void DumpMainStack();
std::string BuildProfileTable();

// The socket's name (abstract namespace, without the leading NUL), and its
// address with the name's length.
std::string TraceSocketName(uint32_t threadId);
sockaddr_un TraceSocketAddress(uint32_t threadId, socklen_t& length);
// Client side: sends a command to the trace thread of that id and waits up to
// timeoutMs for its answer. True when it answered "ok"; false at once when the
// socket of that name was bound by another user or by a process that does not
// run that thread, and after at most a second when its queue stays full.
bool SendTraceCommand(uint32_t threadId, const std::string& command, int32_t timeoutMs);
// Peers are served when their user id is this one (the process's own by
// default); exposed so the refusal can be seen without a second user.
void SetTraceCommandPeerUid(uint32_t uid);
