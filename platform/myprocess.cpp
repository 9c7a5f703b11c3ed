#include "platform/myprocess.h"

#include <dirent.h>
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/mythread.h"

extern char** environ;

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

int32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Both posix_spawn structures must be destroyed on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The process runs as this program's user: its real and effective user ids
// are ours. Run as root, the program must not reach another user's copies.
bool RunsAsUs(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) != 0) continue;
    unsigned long real = 0;
    unsigned long effective = 0;
    if (sscanf(line.c_str() + 4, "%lu %lu", &real, &effective) != 2) return false;
    return real == getuid() && effective == geteuid();
  }
  return false;
}

// Our environment with `extra` put in; `keep` holds the texts the answer points to.
std::vector<char*> ChildEnvironment(const std::vector<std::string>& extra,
                                    std::vector<std::string>& keep) {
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || nameOf(x) == nameOf(entry);
    if (!replaced) keep.push_back(entry);
  }
  keep.insert(keep.end(), extra.begin(), extra.end());
  std::vector<char*> out;
  out.reserve(keep.size() + 1);
  for (std::string& entry : keep) out.push_back(entry.data());
  out.push_back(nullptr);
  return out;
}

int32_t SpawnHere(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workDir, std::string* error,
                  const std::vector<std::string>& extraEnv) {
  if (program.empty()) {
    SetError(error, "no program given");
    return -1;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  if (!workDir.empty()) {
    int rc = posix_spawn_file_actions_addchdir_np(&setup.actions, workDir.c_str());
    if (rc != 0) {
      SetError(error, std::string("working folder: ") + strerror(rc));
      return -1;
    }
  }
  // The child must not inherit a blocked signal mask or ignored signals from
  // whatever thread of ours started it.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> envTexts;
  std::vector<char*> env;
  if (!extraEnv.empty()) env = ChildEnvironment(extraEnv, envTexts);
  char** envp = extraEnv.empty() ? environ : env.data();
  pid_t pid = -1;
  const bool search = program.find('/') == std::string::npos;
  int rc = search
               ? posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp)
               : posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp);
  if (rc != 0) {
    SetError(error, program + ": " + strerror(rc));
    return -1;
  }
  return static_cast<int32_t>(pid);
}

// The scheduling class of the calling thread: its policy and nice value.
struct TSchedClass {
  int policy = SCHED_OTHER;
  int nice = 0;
  bool operator==(const TSchedClass&) const = default;
};

TSchedClass ThisThreadsClass() {
  TSchedClass c;
  c.policy = sched_getscheduler(0);
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  c.nice = errno == 0 ? nice : 0;
  return c;
}

// A child takes the scheduling class of the thread that starts it, and a
// thread at the idle class may not leave it (without CAP_SYS_NICE, nor may its
// child). So the program keeps a thread at its own class, made on the main
// thread as the program starts, and a thread at another class hands its
// starts to it: a helper started by an idle check thread would otherwise be
// starved by any busy program.
class TLauncher {
 public:
  TLauncher() : owner_(getpid()), class_(ThisThreadsClass()) {
    try {
      MyPlatform_StartThread([this] { Serve(); }).detach();
      running_ = true;
    } catch (const std::system_error&) {
      // Without it every thread starts its children itself.
    }
  }

  // Runs `start` at the program's class; false when it was not run.
  bool Run(const std::function<void()>& start) {
    // A forked copy has no launcher thread, and a caller at the program's class needs none.
    if (!running_ || getpid() != owner_ || ThisThreadsClass() == class_) return false;
    std::packaged_task<void()> task(start);
    std::future<void> done = task.get_future();
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    done.wait();
    return true;
  }

 private:
  void Serve() {
    for (;;) {
      std::packaged_task<void()> task;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  const pid_t owner_;
  const TSchedClass class_;
  bool running_ = false;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> queue_;
};

// Never destroyed: its thread serves until the process ends.
TLauncher& Launcher() {
  static TLauncher* launcher = new TLauncher;
  return *launcher;
}
// Made before main(), on the main thread.
[[maybe_unused]] const bool LauncherMade = (Launcher(), true);

}  // namespace

int32_t MyPlatform_SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workDir, std::string* error,
                                const std::vector<std::string>& extraEnv) {
  int32_t pid = -1;
  const auto start = [&] { pid = SpawnHere(program, args, workDir, error, extraEnv); };
  if (!Launcher().Run(start)) start();
  return pid;
}

bool MyPlatform_StartDetached(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workDir, std::string* error,
                              const std::vector<std::string>& extraEnv) {
  int32_t pid = MyPlatform_SpawnProcess(program, args, workDir, error, extraEnv);
  if (pid <= 0) return false;
  MyPlatform_ReapInBackground(pid);
  return true;
}

void MyPlatform_ReapInBackground(int32_t pid) {
  if (pid <= 0) return;
  try {
    MyPlatform_StartThread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // The program runs; without a reaper it stays a zombie until we end, which
    // beats reporting a start that happened as a failure.
  }
}

bool MyPlatform_WaitProcess(int32_t pid, int32_t timeoutMs, int32_t* exitCode) {
  if (pid <= 0) return false;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int status = 0;
    pid_t rc = waitpid(pid, &status, timeoutMs < 0 ? 0 : WNOHANG);
    if (rc == pid) {
      if (exitCode) *exitCode = ExitCodeOf(status);
      return true;
    }
    if (rc < 0 && errno != EINTR) return false;
    if (rc < 0) continue;
    if (timeoutMs == 0) return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= timeoutMs) return false;
    timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

bool MyPlatform_IsExecutableFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::vector<int32_t> MyPlatform_FindProcessesByExe(const std::string& exePath) {
  std::vector<int32_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  const pid_t self = getpid();
  while (const dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    char target[4096];
    const std::string link = std::string("/proc/") + e->d_name + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0) continue;  // gone, or not ours to read
    if (std::string(target, static_cast<size_t>(n)) != exePath || !RunsAsUs(e->d_name)) continue;
    found.push_back(static_cast<int32_t>(pid));
  }
  closedir(proc);
  return found;
}

std::vector<std::string> MyPlatform_ProcessArguments(int32_t pid) {
  std::vector<std::string> args;
  if (pid <= 0) return args;
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  bool first = true;
  for (std::string arg; std::getline(in, arg, '\0'); first = false) {
    if (!first) args.push_back(arg);
  }
  return args;
}

std::vector<std::string> MyPlatform_ThreadNames(int32_t pid) {
  std::vector<std::string> names;
  if (pid <= 0) return names;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return names;
  while (const dirent* e = readdir(folder)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(tasks + "/" + e->d_name + "/comm");
    std::string name;
    // A thread that ended meanwhile has no name to read.
    if (std::getline(comm, name)) names.push_back(name);
  }
  closedir(folder);
  return names;
}

bool MyPlatform_EndProcess(int32_t pid, bool force) {
  if (pid <= 0) return false;
  return kill(pid, force ? SIGKILL : SIGTERM) == 0;
}

bool MyPlatform_ProcessAlive(int32_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  // A zombie has ended; only its parent's reaping is due.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t paren = line.rfind(')');
  return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'Z';
}

namespace {

// Parent of every process that can be read, from /proc/PID/stat.
std::vector<std::pair<pid_t, pid_t>> ProcessParents() {
  std::vector<std::pair<pid_t, pid_t>> parents;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return parents;
  while (const dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The name in parentheses may hold blanks and parentheses itself.
    const size_t paren = line.rfind(')');
    if (paren == std::string::npos || paren + 4 >= line.size()) continue;
    const long ppid = strtol(line.c_str() + paren + 4, nullptr, 10);
    parents.emplace_back(static_cast<pid_t>(pid), static_cast<pid_t>(ppid));
  }
  closedir(proc);
  return parents;
}

int64_t ProcessMemoryKB(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream rollup(base + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("Pss:", 0) == 0) return strtoll(line.c_str() + 4, nullptr, 10);
  // Resident pages, the second field.
  std::ifstream statm(base + "/statm");
  long long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int64_t MyPlatform_ProcessTreeMemoryKB(int32_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return 0;
  const std::vector<std::pair<pid_t, pid_t>> parents = ProcessParents();
  std::vector<pid_t> tree{static_cast<pid_t>(pid)};
  // Breadth first: a child is listed once its parent is.
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& [child, parent] : parents)
      if (parent == tree[i] && child != tree[i]) tree.push_back(child);
  int64_t total = 0;
  for (pid_t p : tree) total += ProcessMemoryKB(p);
  return total;
}

void MyPlatform_TerminateNow(int exitCode) { _exit(exitCode); }
