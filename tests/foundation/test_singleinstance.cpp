#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "foundation/mysingleinstance.h"
#include "tests/support/testsupport.h"

namespace {

struct Child {
  pid_t pid = -1;
  int in = -1;   // the child's stdin, written here
  int out = -1;  // the child's stdout, read here
};

// Starts the helper with its runtime folder set to `runtime`, and the lock in
// `folder` when one is given.
Child Start(const std::string& runtime, const std::string& name, bool keepInputOpen,
            const std::string& folder = "") {
  int inPipe[2];
  int outPipe[2];
  EXPECT_EQ(pipe2(inPipe, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    execl(SINGLEINSTANCE_HELPER, SINGLEINSTANCE_HELPER, name.c_str(),
          folder.empty() ? static_cast<char*>(nullptr) : folder.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  c.in = inPipe[1];
  c.out = outPipe[0];
  if (!keepInputOpen) {
    close(c.in);
    c.in = -1;
  }
  return c;
}

std::string ReadAll(int fd) {
  std::string text;
  char buf[256];
  ssize_t n = 0;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(SingleInstance, SecondCopyEndsAtOnceWithExitCodeZero) {
  testsupport::TempDir dir;
  const std::string runtime = dir.File("run");
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);

  Child first = Start(runtime, "ZK-Morvane", true);
  ASSERT_EQ(ReadLine(first.out), "running");

  // Its input is at end at once: had it passed the guard it would say
  // "running" and exit 3.
  Child second = Start(runtime, "ZK-Morvane", false);
  EXPECT_EQ(ExitCode(second.pid), 0);
  EXPECT_EQ(ReadAll(second.out), "");

  // Another name is another program.
  Child other = Start(runtime, "Other/Name", false);
  EXPECT_EQ(ExitCode(other.pid), 3);
  EXPECT_EQ(ReadAll(other.out), "running\n");

  close(first.in);
  EXPECT_EQ(ExitCode(first.pid), 3);
  close(first.out);

  // Once the first copy has ended the guard is free again.
  Child third = Start(runtime, "ZK-Morvane", false);
  EXPECT_EQ(ExitCode(third.pid), 3);
  EXPECT_EQ(ReadAll(third.out), "running\n");
  close(second.out);
  close(other.out);
  close(third.out);
}

// The lock keyed to a folder (the data folder): copies with other runtime
// folders are still the same program on the same data, copies on other data
// are not.
TEST(SingleInstance, AFolderKeysTheGuardWhateverTheRuntimeFolder) {
  testsupport::TempDir dir;
  for (const char* folder : {"run1", "run2", "data1", "data2"})
    ASSERT_EQ(mkdir(dir.File(folder).c_str(), 0700), 0);

  Child first = Start(dir.File("run1"), "ZK-Morvane", true, dir.File("data1"));
  ASSERT_EQ(ReadLine(first.out), "running");
  Child same = Start(dir.File("run2"), "ZK-Morvane", false, dir.File("data1"));
  EXPECT_EQ(ExitCode(same.pid), 0);
  EXPECT_EQ(ReadAll(same.out), "");
  Child other = Start(dir.File("run1"), "ZK-Morvane", false, dir.File("data2"));
  EXPECT_EQ(ExitCode(other.pid), 3);
  EXPECT_EQ(ReadAll(other.out), "running\n");
  EXPECT_EQ(MySingleInstance_LockPath("ZK-Morvane", dir.File("data1") + "/"),
            dir.File("data1/ZK-Morvane.lock"));

  close(first.in);
  EXPECT_EQ(ExitCode(first.pid), 3);
  close(first.out);
  close(same.out);
  close(other.out);
}

// The crash dialog's restart: the old copy ends at once, but its lock goes
// only 1.5 s later. The new copy must come up all the same, once the lock is
// free, instead of taking itself for a second copy.
TEST(SingleInstance, ARestartedCopyComesUpOnceTheOldCopysLockIsGone) {
  testsupport::TempDir dir;
  const std::string data = dir.File("data");
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  const std::string marker = dir.File("up");
  const auto started = std::chrono::steady_clock::now();
  const pid_t old = fork();
  if (old == 0) {
    execl(SINGLEINSTANCE_HELPER, SINGLEINSTANCE_HELPER, "ZK-Morvane", data.c_str(), "restart",
          marker.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_EQ(ExitCode(old), 0);

  bool up = false;
  while (!up && std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
    up = access(marker.c_str(), F_OK) == 0;
    if (!up) usleep(20 * 1000);
  }
  ASSERT_TRUE(up) << "the restarted copy ended without coming up";
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400))
      << "the new copy came up while the old one still held the lock";
}

TEST(SingleInstance, LockFileIsAPlainNameInThePrivateFolder) {
  testsupport::TempDir dir;
  const char* old = getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  const std::string runtime = dir.File("run");
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(MySingleInstance_LockPath("ZK-Morvane"), runtime + "/ZK-Morvane.lock");
  EXPECT_EQ(MySingleInstance_LockPath("../x y"), runtime + "/_.._x_y.lock");
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}
