#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/myprocess.h"
#include "tests/support/testsupport.h"

TEST(Process, SpawnWaitExitCodeAndFolder) {
  testsupport::TempDir dir;
  const std::string out = dir.File("out.txt");
  std::string error;
  int32_t pid = MyPlatform_SpawnProcess(
      "/bin/sh", {"-c", "pwd > \"$1\"; echo \"$2\" >> \"$1\"; exit 3", "sh", out, "$(x) *;|"},
      "/usr", &error);
  ASSERT_GT(pid, 0) << error;
  int32_t code = -1;
  ASSERT_TRUE(MyPlatform_WaitProcess(pid, -1, &code));
  EXPECT_EQ(code, 3);
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "/usr\n$(x) *;|\n");
}

TEST(Process, FailuresAreReported) {
  std::string error;
  EXPECT_EQ(MyPlatform_SpawnProcess("/nonexistent/prog", {}, "", &error), -1);
  EXPECT_NE(error.find("/nonexistent/prog"), std::string::npos);
  error.clear();
  EXPECT_EQ(MyPlatform_SpawnProcess("true", {}, "/nonexistent-folder", &error), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(MyPlatform_SpawnProcess("", {}, "", &error), -1);
  EXPECT_FALSE(MyPlatform_StartDetached("/nonexistent/prog", {}, "", nullptr));
  EXPECT_FALSE(MyPlatform_WaitProcess(-1, 0, nullptr));
}

TEST(Process, PollAndSignalExit) {
  int32_t pid = MyPlatform_SpawnProcess("/bin/sh", {"-c", "kill -TERM $$"}, "", nullptr);
  ASSERT_GT(pid, 0);
  int32_t code = 0;
  ASSERT_TRUE(MyPlatform_WaitProcess(pid, -1, &code));
  EXPECT_EQ(code, 128 + 15);

  // Not a read of stdin: under a runner that gives it none, the read ends at once.
  pid = MyPlatform_SpawnProcess("/bin/sh", {"-c", "exec sleep 600"}, "", nullptr);
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(MyPlatform_WaitProcess(pid, 0, nullptr));
  kill(pid, SIGKILL);
  ASSERT_TRUE(MyPlatform_WaitProcess(pid, -1, &code));
  EXPECT_EQ(code, 128 + 9);
}

// A child handed over is collected when it ends: no zombie is left behind.
TEST(Process, ReapInBackgroundCollectsTheChild) {
  int32_t pid = MyPlatform_SpawnProcess("/bin/sh", {"-c", "exit 0"}, "", nullptr);
  ASSERT_GT(pid, 0);
  MyPlatform_ReapInBackground(pid);
  // Gone means reaped: a zombie counts as gone for ProcessAlive, so look at /proc.
  const std::string stat = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 60000 && std::filesystem::exists(stat); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(std::filesystem::exists(stat));
}

TEST(Process, ExecutableFileTest) {
  testsupport::TempDir dir;
  std::ofstream(dir.File("doc.txt")) << "x";
  std::ofstream(dir.File("run.sh")) << "#!/bin/sh\n";
  std::filesystem::permissions(dir.File("run.sh"), std::filesystem::perms(0744));
  EXPECT_FALSE(MyPlatform_IsExecutableFile(dir.File("doc.txt")));
  EXPECT_TRUE(MyPlatform_IsExecutableFile(dir.File("run.sh")));
  EXPECT_FALSE(MyPlatform_IsExecutableFile(dir.Path()));  // a folder is no program
  EXPECT_FALSE(MyPlatform_IsExecutableFile(dir.File("missing")));
}

TEST(Process, TreeMemoryCountsEveryDescendant) {
  testsupport::TempDir dir;
  const std::string ready = dir.File("ready");
  // A shell whose grandchild holds 40 MB in a variable until the file that
  // says it is ready is removed: the outer shell itself holds little.
  const int32_t pid = MyPlatform_SpawnProcess(
      "/bin/sh",
      {"-c",
       "sh -c 'x=$(head -c 40000000 /dev/zero | tr \"\\000\" a); touch \"$1\"; "
       "while [ -e \"$1\" ]; do sleep 0.05; done' sh \"$1\" & wait",
       "sh", ready},
      "", nullptr);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 600 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(ready));
  EXPECT_GT(MyPlatform_ProcessTreeMemoryKB(pid), 39000);
  std::filesystem::remove(ready);
  ASSERT_TRUE(MyPlatform_WaitProcess(pid, -1, nullptr));
  EXPECT_EQ(MyPlatform_ProcessTreeMemoryKB(pid), 0);
}

// Run as root, the program must not end another user's copy of its helper
// started from the same program file.
TEST(Process, OnlyThisUsersProcessesAreFoundByTheirProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "starting another user's process needs root";
  testsupport::TempDir dir(testsupport::kReachableByNobody);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // the other user runs the program from here
  const std::string program = dir.File("helper");
  std::filesystem::copy_file("/bin/sleep", program);
  std::filesystem::permissions(program, std::filesystem::perms(0755));
  const std::string why = testsupport::WhyNobodyCannotReach(program);
  if (!why.empty()) GTEST_SKIP() << why;

  const int32_t ours = MyPlatform_SpawnProcess(program, {"60"}, "", nullptr);
  ASSERT_GT(ours, 0);
  const pid_t theirs = fork();
  ASSERT_GE(theirs, 0);
  if (theirs == 0) {
    if (setgid(65534) == 0 && setuid(65534) == 0)
      execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Both run the program once their exec is through.
  const auto runs = [&](pid_t pid) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string() ==
           program;
  };
  for (int i = 0; i < 2000 && !(runs(ours) && runs(theirs)); ++i) usleep(5000);
  ASSERT_TRUE(runs(ours) && runs(theirs));

  EXPECT_EQ(MyPlatform_FindProcessesByExe(program), std::vector<int32_t>{ours});
  kill(ours, SIGKILL);
  kill(theirs, SIGKILL);
  MyPlatform_WaitProcess(ours, -1);
  MyPlatform_WaitProcess(theirs, -1);
}

// A process's arguments as it got them: blanks, quotes and empty ones kept.
TEST(Process, ArgumentsAreReadAsTheProcessGotThem) {
  testsupport::TempDir dir;
  const std::string ready = dir.File("ready");
  const std::vector<std::string> args = {
      "-c", "touch \"$0\"; sleep 60; :", ready, "/cmd=\"/a b/c.ini\"", "", "last"};
  const int32_t pid = MyPlatform_SpawnProcess("/bin/sh", args, "", nullptr);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i) usleep(5000);
  ASSERT_TRUE(std::filesystem::exists(ready));
  EXPECT_EQ(MyPlatform_ProcessArguments(pid), args);
  kill(pid, SIGKILL);
  MyPlatform_WaitProcess(pid, -1);
  EXPECT_EQ(MyPlatform_ProcessArguments(pid), std::vector<std::string>{});
}

// A child takes the scheduling class of the thread that starts it. The check
// threads run at the idle class, below every busy program: a helper they start
// runs at the program's class (its policy and nice value), or a crash record it
// writes under load runs out of its time.
TEST(Process, AChildRunsAtTheProgramsClassWhateverThreadStartsIt) {
  const int programPolicy = sched_getscheduler(getpid());
  errno = 0;
  const int programNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  ASSERT_EQ(errno, 0);
  struct Case {
    const char* name;
    int policy;  // of the starting thread
    int niceUp;  // added to the starting thread's nice value
  } cases[] = {
      {"idle thread", SCHED_IDLE, 0},
      {"batch thread of a higher nice value", SCHED_BATCH, 5},
      {"idle thread of a higher nice value", SCHED_IDLE, 7},
      {"thread at the program's class", programPolicy, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On a thread of its own: a thread at the idle class may not leave it.
    const int32_t pid = std::async(std::launch::async, [&c] {
                          sched_param none{};
                          if (sched_setscheduler(0, c.policy, &none) != 0) return -2;
                          const id_t self = static_cast<id_t>(syscall(SYS_gettid));
                          errno = 0;
                          const int nice = getpriority(PRIO_PROCESS, self);
                          if (c.niceUp != 0 && setpriority(PRIO_PROCESS, self, nice + c.niceUp) != 0)
                            return -3;
                          return MyPlatform_SpawnProcess("/bin/sleep", {"60"}, "", nullptr);
                        }).get();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(sched_getscheduler(pid), programPolicy);
    errno = 0;
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(pid)), programNice);
    EXPECT_EQ(errno, 0);
    kill(pid, SIGKILL);
    MyPlatform_WaitProcess(pid, -1);
  }
}

// Each thread's name is read: a crash handler's name for its thread tells
// from outside that the process has begun its crash record.
TEST(Process, EachThreadsNameIsRead) {
  const auto named = [] {
    const std::vector<std::string> names = MyPlatform_ThreadNames(getpid());
    return std::count(names.begin(), names.end(), std::string("named-thread"));
  };
  EXPECT_EQ(named(), 0);
  std::promise<void> held, release;
  std::thread holder([&] {
    pthread_setname_np(pthread_self(), "named-thread");
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  EXPECT_EQ(named(), 1);
  release.set_value();
  holder.join();
  EXPECT_EQ(named(), 0);
  EXPECT_TRUE(MyPlatform_ThreadNames(-1).empty());
}
