#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Starts a program directly from an argument vector: no shell ever sees the
// arguments, so blanks, quotes and metacharacters reach the program as given.
// `program` with a '/' is used as it is; a bare name is looked up on PATH.
// `args` are the arguments after the program name. An empty `workDir` keeps
// the caller's working folder. Answers the process id, or -1 with a reason in
// `error` when the program could not be started. The caller reaps the child
// with MyPlatform_WaitProcess. `extraEnv` ("NAME=value") is added to the
// child's copy of our environment, in place of a variable of the same name.
[[nodiscard]] int32_t MyPlatform_SpawnProcess(const std::string& program,
                                              const std::vector<std::string>& args,
                                              const std::string& workDir,
                                              std::string* error = nullptr,
                                              const std::vector<std::string>& extraEnv = {});

// The same, without waiting: a background thread reaps the child so no zombie
// is left behind.
[[nodiscard]] bool MyPlatform_StartDetached(const std::string& program,
                                            const std::vector<std::string>& args,
                                            const std::string& workDir,
                                            std::string* error = nullptr,
                                            const std::vector<std::string>& extraEnv = {});

// Hands a child from MyPlatform_SpawnProcess that the caller no longer waits
// for to a background thread that reaps it when it ends.
void MyPlatform_ReapInBackground(int32_t pid);

// Waits for a child from MyPlatform_SpawnProcess. `timeoutMs` < 0 waits for
// ever, 0 only polls. True when the child has ended; `exitCode` is its exit
// status, or 128 + the signal number that ended it.
bool MyPlatform_WaitProcess(int32_t pid, int32_t timeoutMs, int32_t* exitCode = nullptr);

// A regular file that the system would run as a program (any execute bit set).
bool MyPlatform_IsExecutableFile(const std::string& path);

// Ids of the processes of this user, other than this one, whose program file
// is `exePath` (read from /proc/PID/exe; a replaced or deleted file no longer
// matches). Another user's processes are never listed, also not for root.
std::vector<int32_t> MyPlatform_FindProcessesByExe(const std::string& exePath);
// The arguments a process was started with, after its program name (from
// /proc/PID/cmdline); empty when it is gone or has none.
std::vector<std::string> MyPlatform_ProcessArguments(int32_t pid);
// The name of each thread of the process (from /proc/PID/task/TID/comm);
// empty when it is gone.
std::vector<std::string> MyPlatform_ThreadNames(int32_t pid);
// Asks the process to end (SIGTERM), or ends it (SIGKILL) when `force`.
bool MyPlatform_EndProcess(int32_t pid, bool force);
// The process still exists (a zombie counts as gone).
bool MyPlatform_ProcessAlive(int32_t pid);
// Memory of a process and of all its descendants in KiB: each one's
// proportional set size (a page shared by n of them counts 1/n in each), or
// its resident size where the system keeps no proportional one. 0 when the
// process is gone.
int64_t MyPlatform_ProcessTreeMemoryKB(int32_t pid);

// Ends the process at once with the exit code (0 unless told): no
// destructors, no atexit handlers, no flushing of stdio buffers.
[[noreturn]] void MyPlatform_TerminateNow(int exitCode = 0);
