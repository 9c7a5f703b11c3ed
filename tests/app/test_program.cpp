// The built program itself, started as a user would start it.
#include <fcntl.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apptest.h"
#include "platform/gui/myclosesignals.h"
#include "platform/myprocess.h"
#include "testsupport.h"

namespace {

// Waits for the child's end for at most about `seconds`; a guard against a
// copy that never ends, not a measure of speed.
bool Ended(pid_t pid, int seconds, int& status) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    usleep(20000);
  }
  return false;
}

// Ended within the seconds; else ended by force, and false.
bool EndedElseKilled(pid_t pid, int seconds, int& status) {
  if (Ended(pid, seconds, status)) return true;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

// Once the program is up, a SIGTERM closes it; whether it ended without force.
// The wait for it to come up is a guard, not a timing; it must not end before.
bool ClosedOnceUp(pid_t pid, const std::function<bool()>& up, int& status) {
  bool ended = false;
  for (int i = 0; i < 6000 && !up() && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    usleep(20000);
  }
  EXPECT_FALSE(ended) << "the program ended by itself: " << status;
  if (ended) return true;
  kill(pid, SIGTERM);
  return EndedElseKilled(pid, 60, status);
}

// A stand-in for a helper of the program in `programFolder` at work on a task
// in `temp`: a copy of bash that ignores the request to end, so the close
// waits for it before it ends it by force. Answers its process id once it
// runs as that helper; -1 when it does not.
int32_t StartStubbornHelper(const std::string& programFolder, const std::string& temp) {
  const std::string helper = programFolder + "/qvedge";
  if (!std::filesystem::exists(helper)) std::filesystem::copy_file("/bin/bash", helper);
  const int32_t pid = MyPlatform_SpawnProcess(
      helper, {"-c", "trap '' TERM; while :; do sleep 0.2; done", "qvedge",
               "/cmd=\"" + temp + "/a.ini\""},
      "");
  if (pid <= 0) return -1;
  const std::string exe = std::filesystem::canonical(helper).string();
  // A guard against a stand-in that never starts, not a timing.
  for (int i = 0; i < 3000; ++i) {
    const std::vector<int32_t> found = MyPlatform_FindProcessesByExe(exe);
    if (std::find(found.begin(), found.end(), pid) != found.end()) return pid;
    usleep(5000);
  }
  MyPlatform_EndProcess(pid, true);
  MyPlatform_WaitProcess(pid, 10000);
  return -1;
}

// The program copied into a folder of its own (no helper beside it for it to
// end), a home for it and the runtime folders named.
void CopyProgramWithHome(const testsupport::TempDir& dir, const std::vector<std::string>& runtimes,
                         std::string& program, const std::string& programFolder = "prog") {
  std::vector<std::string> folders = {dir.File("home"), dir.File("home/.config"),
                                      dir.File(programFolder)};
  for (const std::string& runtime : runtimes) folders.push_back(dir.File(runtime));
  for (const std::string& folder : folders) ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  program = dir.File(programFolder + "/morvane");
  std::filesystem::copy_file(MORVANE_EXE, program);
  std::filesystem::permissions(program, std::filesystem::perms(0700));
}

// Starts the program, waits until its window is up (it has made the temp
// folder in `data`) and closes it by SIGTERM as a logout does; true when it
// then ended with exit code 0.
bool RunAndClose(const std::string& program,
                 const std::vector<std::pair<std::string, std::string>>& env,
                 const std::string& data, const std::string& workingFolder = "") {
  const pid_t pid = StartProgram(program, env, "/dev/null", workingFolder);
  EXPECT_GT(pid, 0);
  if (pid <= 0) return false;
  int status = 0;
  if (!ClosedOnceUp(pid, [&data] { return std::filesystem::exists(data + "/temp"); }, status)) {
    ADD_FAILURE() << "the program did not end";
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Two copies on one data folder spoil each other's run (the second ends the
// first one's helpers and empties its folders), whatever their runtime folders.
TEST(Program, ASecondCopyOnTheSameDataEndsWhateverItsRuntimeFolder) {
  testsupport::TempDir dir;
  const std::string home = dir.File("home");
  std::string program;
  ASSERT_NO_FATAL_FAILURE(CopyProgramWithHome(dir, {"run1", "run2"}, program));
  const auto start = [&](const std::string& runtime) {
    return StartProgram(program, {{"HOME", home},
                                  {"XDG_CONFIG_HOME", home + "/.config"},
                                  {"XDG_RUNTIME_DIR", runtime},
                                  {"QT_QPA_PLATFORM", "offscreen"}});
  };

  const pid_t first = start(dir.File("run1"));
  ASSERT_GT(first, 0);
  // Past the guard once its window has made the temp folder.
  const std::string temp = home + "/.config/korvel/ZK-Morvane/temp";
  int status = 0;
  bool firstEnded = false;
  for (int i = 0; i < 6000 && !std::filesystem::exists(temp) && !firstEnded; ++i) {
    firstEnded = waitpid(first, &status, WNOHANG) == first;
    usleep(20000);
  }
  ASSERT_FALSE(firstEnded) << "the first copy ended by itself";
  ASSERT_TRUE(std::filesystem::exists(temp));

  const pid_t second = start(dir.File("run2"));
  ASSERT_GT(second, 0);
  const bool secondEnded = Ended(second, 60, status);
  if (!secondEnded) {
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
  }
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  ASSERT_TRUE(secondEnded) << "the second copy ran beside the first";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

namespace {

// The program started as a user whom mode bits bind (nobody, 65534, when the
// tests run as root), with `set` added to the environment, its error output
// kept in `errorFile`.
pid_t StartProgramWhereModesBind(const std::string& program,
                                 const std::vector<std::pair<std::string, std::string>>& set,
                                 const std::string& errorFile = "/dev/null") {
  // Made before the fork: the child only changes its user and runs the program.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const auto& [name, value] : set) replaced = replaced || std::string(*e).rfind(name + "=", 0) == 0;
    if (!replaced) env.emplace_back(*e);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  const bool root = geteuid() == 0;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(null, 1);
    dup2(errors >= 0 ? errors : null, 2);
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  return pid;
}

// Whether the process holds a flock (the single-instance guard's) now.
bool HoldsALock(pid_t pid) {
  std::ifstream in("/proc/locks");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, holder;
    fields >> number >> kind >> advisory >> mode >> holder;
    if (kind == "FLOCK" && holder == std::to_string(pid)) return true;
  }
  return false;
}

}  // namespace

// A data folder of its user's own that they cannot write stays the data
// folder, where no lock file can be made: a second copy on it still ends at
// once, whether the program folder beside could be written or not.
TEST(Program, ASecondCopyOnADataFolderItCannotWriteEnds) {
  for (const bool programWritable : {true, false}) {
    SCOPED_TRACE(programWritable ? "program folder writable" : "program folder not writable");
    testsupport::TempDir dir(testsupport::kReachableByNobody);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // nobody reaches the folders below
    const std::string home = dir.File("home");
    const std::string data = home + "/.config/korvel/ZK-Morvane";
    const std::string program = dir.File("prog/morvane");
    for (const std::string& folder : {home, home + "/.config", home + "/.config/korvel", data,
                                      dir.File("prog"), dir.File("run1"), dir.File("run2")})
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    std::filesystem::copy_file(MORVANE_EXE, program);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
      if (geteuid() == 0) {
        ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
      }
    }
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string why = testsupport::WhyNobodyCannotReach(program);
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(chmod(data.c_str(), 0500), 0);
    if (!programWritable) {
      ASSERT_EQ(chmod(dir.File("prog").c_str(), 0500), 0);
    }
    const auto start = [&](const std::string& runtime) {
      return StartProgramWhereModesBind(program, {{"HOME", home},
                                                  {"XDG_CONFIG_HOME", home + "/.config"},
                                                  {"XDG_RUNTIME_DIR", runtime},
                                                  {"QT_QPA_PLATFORM", "offscreen"}});
    };

    const pid_t first = start(dir.File("run1"));
    ASSERT_GT(first, 0);
    // Past the guard once it holds its lock.
    int status = 0;
    bool firstEnded = false;
    for (int i = 0; i < 6000 && !HoldsALock(first) && !firstEnded; ++i) {
      firstEnded = waitpid(first, &status, WNOHANG) == first;
      usleep(20000);
    }
    const bool locked = !firstEnded && HoldsALock(first);
    pid_t second = -1;
    bool secondEnded = false;
    if (locked) {
      second = start(dir.File("run2"));
      secondEnded = second > 0 && Ended(second, 60, status);
      if (second > 0 && !secondEnded) {
        kill(second, SIGKILL);
        waitpid(second, nullptr, 0);
      }
    }
    if (!firstEnded) {
      kill(first, SIGKILL);
      waitpid(first, nullptr, 0);
    }
    chmod(data.c_str(), 0700);
    chmod(dir.File("prog").c_str(), 0700);
    ASSERT_TRUE(locked) << "the first copy took no lock";
    ASSERT_TRUE(secondEnded) << "the second copy ran beside the first";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(dir.File("prog/morvane.ini")));
  }
}

// A data folder of its user's own that they took the write bit from: the
// start says once that the settings cannot be saved there. The close then
// neither tries to save them nor says it again (on standard error, as a
// close by a signal tells what it would show).
TEST(Program, WhatTheStartSaidCannotBeKeptIsNotToldAgainAtTheClose) {
  testsupport::TempDir dir(testsupport::kReachableByNobody);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // nobody reaches the folders below
  const std::string home = dir.File("home");
  const std::string data = home + "/.config/korvel/ZK-Morvane";
  const std::string program = dir.File("prog/morvane");
  for (const std::string& folder :
       {home, home + "/.config", home + "/.config/korvel", data, data + "/data", data + "/temp",
        data + "/edgedata", dir.File("prog"), dir.File("run")})
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
  std::filesystem::copy_file(MORVANE_EXE, program);
  const std::string settings = data + "/morvane.ini";
  const std::string before = "[General]\nversion=400\n";
  std::ofstream(settings) << before;
  const std::string errors = dir.File("stderr.txt");
  std::ofstream(errors) << "";
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
    if (geteuid() == 0) {
      ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
    }
  }
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  ASSERT_EQ(chmod(errors.c_str(), 0666), 0);
  // An older version's mode: the start closes it, which shows it is past its
  // close signals' set-up and at the folders.
  ASSERT_EQ(chmod(settings.c_str(), 0644), 0);
  ASSERT_EQ(chmod(data.c_str(), 0500), 0);
  const std::string why = testsupport::WhyNobodyCannotReach(program);
  if (!why.empty()) GTEST_SKIP() << why;

  const pid_t pid = StartProgramWhereModesBind(program,
                                               {{"HOME", home},
                                                {"XDG_CONFIG_HOME", home + "/.config"},
                                                {"XDG_RUNTIME_DIR", dir.File("run")},
                                                {"QT_QPA_PLATFORM", "offscreen"}},
                                               errors);
  ASSERT_GT(pid, 0);
  const auto modeOf = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000u;
  };
  int status = 0;
  const bool ended = ClosedOnceUp(pid, [&] { return modeOf(settings) == 0600u; }, status);
  chmod(data.c_str(), 0700);
  ASSERT_TRUE(ended) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string told = ReadAll(errors);
  EXPECT_EQ(told.find("could not be saved"), std::string::npos) << told;
  EXPECT_EQ(ReadAll(settings), before);
}

// A session ends a program by a signal: a logout or `kill` (SIGTERM), a
// terminal that went away (SIGHUP), Ctrl+C (SIGINT). Each closes it as a
// confirmed close does: the settings saved, temp and the helpers' folder
// removed, exit code 0. Nobody may be there to answer: settings that cannot be
// saved are told on standard error and in the error log, and the close goes on.
// A second signal soon after the first (a session's stop sends SIGTERM and
// SIGHUP, an impatient user presses Ctrl+C twice) joins that close; a helper
// that ignores its end keeps the close going for its grace of seconds. A
// signal while the window is still being made (its start waits for such a
// helper too) closes it once it is made.
TEST(Program, ASignalClosesItAsAConfirmedCloseDoes) {
  enum THelper { kNoHelper, kAtStart, kAtClose };
  struct Case {
    int signal;
    bool settingsBlocked;
    THelper helper = kNoHelper;  // a stand-in that ignores SIGTERM, found then
    int second = 0;              // a further signal, this many milliseconds later
    int apartMs = 0;
  } cases[] = {{SIGTERM, false},
               {SIGHUP, false},
               {SIGINT, false},
               {SIGTERM, true},
               {SIGTERM, false, kAtClose, SIGTERM, 10},
               {SIGTERM, false, kAtClose, SIGHUP, 5},
               {SIGINT, false, kAtClose, SIGINT, 100},
               {SIGTERM, false, kAtStart}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) +
                 (c.settingsBlocked ? ", settings blocked" : "") +
                 (c.helper == kAtStart ? ", while the window is made" : "") +
                 (c.second ? std::string(", then ") + strsignal(c.second) : ""));
    testsupport::TempDir dir;
    const std::string home = dir.File("home");
    std::string program;
    ASSERT_NO_FATAL_FAILURE(CopyProgramWithHome(dir, {"run"}, program));
    const std::string data = home + "/.config/korvel/ZK-Morvane";
    const std::string settings = data + "/morvane.ini";
    // The window's start ends it, by force after its grace.
    const int32_t atStart =
        c.helper != kNoHelper ? StartStubbornHelper(dir.File("prog"), data + "/temp") : 0;
    ASSERT_GE(atStart, 0);
    // A folder in the place of a file it reads: the start replaces it and says
    // so in the error log, which shows the start is past its replacing.
    const std::string planted = data + "/exclusions.dat";
    if (c.settingsBlocked) {
      for (const std::string& folder : {home + "/.config/korvel", data, planted})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    }
    const auto read = [](const std::string& name) {
      std::ifstream in(name, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto up = [&] {
      return std::filesystem::exists(data + "/edgedata") &&
             (!c.settingsBlocked || read(data + "/morvane.err").find(planted) != std::string::npos);
    };
    const std::string errors = dir.File("stderr.txt");
    const pid_t pid = StartProgram(program,
                                   {{"HOME", home},
                                    {"XDG_CONFIG_HOME", home + "/.config"},
                                    {"XDG_RUNTIME_DIR", dir.File("run")},
                                    {"QT_QPA_PLATFORM", "offscreen"}},
                                   errors);
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    // Up once its window has made temp and written nothing yet.
    for (int i = 0; i < 6000 && !up() && !ended; ++i) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      usleep(20000);
    }
    ASSERT_FALSE(ended) << "the program ended by itself";
    ASSERT_TRUE(up());
    ASSERT_TRUE(std::filesystem::exists(data + "/temp"));
    std::filesystem::create_directories(data + "/edgedata/cache1");
    ASSERT_FALSE(std::filesystem::exists(settings));
    // A folder in the file's place: no save can replace it.
    if (c.settingsBlocked) std::filesystem::create_directories(settings);
    int32_t helper = atStart;
    if (c.helper == kAtClose) {
      // Past its start once the start has ended the first stand-in.
      EXPECT_TRUE(MyPlatform_WaitProcess(atStart, 30000));
      helper = StartStubbornHelper(dir.File("prog"), data + "/temp");
      ASSERT_GT(helper, 0);
    }

    kill(pid, c.signal);
    if (c.second) {
      usleep(c.apartMs * 1000);
      kill(pid, c.second);
    }
    ended = EndedElseKilled(pid, 60, status);
    const bool helperEnded = helper == 0 || MyPlatform_WaitProcess(helper, 10000);
    if (!helperEnded) {
      MyPlatform_EndProcess(helper, true);
      MyPlatform_WaitProcess(helper, 10000);
    }
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_TRUE(helperEnded) << "its helper was left running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::filesystem::is_regular_file(settings), !c.settingsBlocked);
    EXPECT_FALSE(std::filesystem::exists(data + "/temp"));
    EXPECT_FALSE(std::filesystem::exists(data + "/edgedata"));
    if (c.settingsBlocked) {
      const std::string told = "Settings could not be saved:";
      EXPECT_NE(read(errors).find(told + "\n" + settings), std::string::npos) << read(errors);
      EXPECT_NE(read(data + "/morvane.err").find(told + "\r\n" + settings), std::string::npos);
    }
  }
}

// The wait status of `body`, run in a child with an application made; the
// child ends with exit code 3 should `body` return.
template <typename F>
int InChildWithApplication(F body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int argc = 1;
    char name[] = "signals";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    body();
    _exit(3);
  }
  int status = -1;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// The first signal asks the window to close. Further ones join that close,
// whatever their kind; only when it has not ended a while after the first (a
// hung window, or one past its event loop) does a further one end the
// process as the signal does, so kill and Ctrl+C always work in the end.
TEST(Program, AFurtherSignalJoinsTheCloseUntilItsWaitIsOver) {
  // A busy machine may hold the child back between its two signals for any
  // time: a signal that joins does so within a wait far longer than that, one
  // that ends comes after the whole wait.
  constexpr int kJoins = 60000;
  constexpr int kEnds = 300;
  struct Case {
    int first, second;
    int waitMs, apartMs;
    bool ends;
  } cases[] = {{SIGTERM, SIGTERM, kJoins, 0, false},
               {SIGTERM, SIGHUP, kJoins, 0, false},
               {SIGINT, SIGINT, kJoins, 100, false},
               {SIGTERM, SIGTERM, kEnds, kEnds + 100, true},
               {SIGHUP, SIGINT, kEnds, kEnds + 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.first)) + ", " + strsignal(c.second) + " " +
                 std::to_string(c.apartMs) + " ms later");
    const int status = InChildWithApplication([&c] {
      CloseSignalWaitMs = c.waitMs;
      MyPlatform_CatchCloseSignals([] {});
      raise(c.first);  // asked; no event loop answers it
      usleep(c.apartMs * 1000);
      raise(c.second);
    });
    if (c.ends) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.second) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    }
  }
}

// Started from a terminal in the foreground, it closes as a confirmed close
// does when the terminal goes away: the kernel and the shell each send SIGHUP,
// and what the close writes to its output is lost with the terminal.
TEST(Program, ClosingItsTerminalClosesItAsAConfirmedCloseDoes) {
  testsupport::TempDir dir;
  const std::string home = dir.File("home");
  std::string program;
  ASSERT_NO_FATAL_FAILURE(CopyProgramWithHome(dir, {"run"}, program));
  const std::string data = home + "/.config/korvel/ZK-Morvane";
  // Made before the fork: the child only runs the shell.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM=",
                             "ENV=", "BASH_ENV=", "PS1="})
      replaced = replaced || entry.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const std::string& e :
       {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_RUNTIME_DIR=" + dir.File("run"),
        std::string("QT_QPA_PLATFORM=offscreen"), std::string("PS1=$ ")})
    env.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char shell[] = "/bin/bash";
  char norc[] = "--norc";
  char noprofile[] = "--noprofile";
  char interactive[] = "-i";
  char* argv[] = {shell, norc, noprofile, interactive, nullptr};
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // Started as from a desktop's terminal, whatever the test run ignores.
    for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) signal(s, SIG_DFL);
    execve(shell, argv, envp.data());
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  fcntl(terminal, F_SETFL, O_NONBLOCK);
  const std::string line = "'" + program + "'\n";
  ASSERT_EQ(write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  // Its output is read all along, as a terminal does.
  const auto drain = [terminal] {
    char buffer[4096];
    while (read(terminal, buffer, sizeof buffer) > 0) {
    }
  };
  const std::string exe = std::filesystem::canonical(program).string();
  std::vector<int32_t> found;
  for (int i = 0; i < 6000 && (found.empty() || !std::filesystem::exists(data + "/edgedata"));
       ++i) {
    drain();
    found = MyPlatform_FindProcessesByExe(exe);
    usleep(20000);
  }
  const bool up = found.size() == 1u && std::filesystem::exists(data + "/edgedata");
  close(terminal);
  int status = 0;
  EndedElseKilled(pid, 60, status);
  ASSERT_TRUE(up) << "the program did not come up in the terminal";
  // No longer the shell's: its end is seen by its process alone.
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    gone = !MyPlatform_ProcessAlive(found[0]);
    usleep(20000);
  }
  if (!gone) MyPlatform_EndProcess(found[0], true);
  ASSERT_TRUE(gone) << "the program did not end";
  EXPECT_TRUE(std::filesystem::is_regular_file(data + "/morvane.ini"));
  EXPECT_FALSE(std::filesystem::exists(data + "/temp"));
  EXPECT_FALSE(std::filesystem::exists(data + "/edgedata"));
}

// Started under `nohup`, the program keeps SIGHUP ignored: the terminal's end
// does not close it. The other signals are still caught.
TEST(Program, ASignalIgnoredAtStartStaysIgnored) {
  const int status = InChildWithApplication([] {
    signal(SIGHUP, SIG_IGN);
    MyPlatform_CatchCloseSignals([] {});
    struct sigaction hup {
    }, term{};
    sigaction(SIGHUP, nullptr, &hup);
    sigaction(SIGTERM, nullptr, &term);
    raise(SIGHUP);
    _exit(hup.sa_handler == SIG_IGN && term.sa_handler != SIG_DFL ? 0 : 4);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The XDG layout holds a relative folder name invalid. Neither the program
// nor Qt under it makes anything below the working folder for one: the data
// folder and the note of where the program is installed both go to
// ~/.config, and the private temp folder below ~/.cache.
TEST(Program, RelativeXdgFoldersMakeNothingInTheWorkingFolder) {
  testsupport::TempDir dir;
  const std::string home = dir.File("home");
  std::string program;
  ASSERT_NO_FATAL_FAILURE(CopyProgramWithHome(dir, {"work", "tmp"}, program));
  const std::string work = dir.File("work");
  ASSERT_TRUE(RunAndClose(program,
                          {{"HOME", home},
                           {"XDG_CONFIG_HOME", "config"},
                           {"XDG_CACHE_HOME", "cache"},
                           {"XDG_DATA_HOME", "data"},
                           {"XDG_STATE_HOME", "state"},
                           {"XDG_RUNTIME_DIR", "run"},
                           {"XDG_CONFIG_DIRS", "xdg"},
                           // Where Qt makes a runtime folder of its own when none is set.
                           {"TMPDIR", dir.File("tmp")},
                           {"QT_QPA_PLATFORM", "offscreen"}},
                          home + "/.config/korvel/ZK-Morvane", work));
  std::string made;
  for (const auto& e : std::filesystem::directory_iterator(work))
    made += e.path().filename().string() + " ";
  EXPECT_EQ(made, "");
  EXPECT_NE(ReadAll(home + "/.config/korvel/morvane.conf")
                .find("\nsetuppath=" + dir.File("prog") + "/\n"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(home + "/.cache/korvel/tmp"));
}

// A program folder whose name is not UTF-8 (Latin-1 here) is noted as the file
// system names it, never as an empty value.
TEST(Program, AProgramFolderNotNamedInUtf8IsNotedAsItIs) {
  testsupport::TempDir dir;
  const std::string home = dir.File("home");
  const std::string folder = "prog-\xe9t\xe9";
  std::string program;
  ASSERT_NO_FATAL_FAILURE(CopyProgramWithHome(dir, {"run"}, program, folder));
  ASSERT_TRUE(RunAndClose(program,
                          {{"HOME", home},
                           {"XDG_CONFIG_HOME", home + "/.config"},
                           {"XDG_RUNTIME_DIR", dir.File("run")},
                           {"QT_QPA_PLATFORM", "offscreen"}},
                          home + "/.config/korvel/ZK-Morvane"));
  EXPECT_EQ(ReadAll(home + "/.config/korvel/morvane.conf"),
            "[General]\nsetuppath=" + dir.File(folder) + "/\n");
}

// Without a display Qt ends the start: the user sees Qt's own message and a
// failed start, and no crash record is left for a window that never was.
TEST(Program, AStartWithoutADisplayFailsWithQtsMessageAndLeavesNoRecord) {
  testsupport::TempDir dir;
  const std::string home = dir.File("home");
  const std::string runtime = dir.File("run");
  for (const std::string& folder : {home, home + "/.config", runtime})
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string errors = dir.File("stderr.txt");
  // A display nobody serves: no X server listens on that number.
  const pid_t pid = StartProgram(MORVANE_EXE,
                                 {{"HOME", home},
                                  {"XDG_CONFIG_HOME", home + "/.config"},
                                  {"XDG_RUNTIME_DIR", runtime},
                                  {"QT_QPA_PLATFORM", "xcb"},
                                  {"DISPLAY", ":7391"},
                                  {"WAYLAND_DISPLAY", ""}},
                                 errors);
  ASSERT_GT(pid, 0);
  int status = 0;
  const bool ended = EndedElseKilled(pid, 60, status);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a failed start ended with 0";
  std::string text;
  {
    std::ifstream in(errors);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(text.find("could not connect to display"), std::string::npos) << text;
  // A reporter would have been started at once; give it the time to leave
  // its traces.
  usleep(500000);
  for (const auto& e : std::filesystem::directory_iterator(runtime))
    EXPECT_EQ(e.path().filename().string().rfind("crash-", 0), std::string::npos) << e.path();
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(cmdline.find("--crash-report=" + runtime), std::string::npos) << e.path();
  }
}
