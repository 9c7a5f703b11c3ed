#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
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

// Starts the helper (`program`, the one built when empty) with its runtime
// folder set to `runtime`, and the lock in `folder` when one is given. With
// `modesBind` a helper started by root runs as nobody (65534), so that mode
// bits bind it; `program` is then a copy within their reach.
Child Start(const std::string& runtime, const std::string& name, bool keepInputOpen,
            const std::string& folder = "", bool modesBind = false,
            const std::string& program = "") {
  const std::string helper = program.empty() ? SINGLEINSTANCE_HELPER : program;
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
    if (modesBind && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    execl(helper.c_str(), helper.c_str(), name.c_str(),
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

// A first copy on the data folder runs and a second beside it ends at once.
void ExpectASecondCopyBesideTheFirstEnds(const std::string& runtime, const std::string& data) {
  Child first = Start(runtime, "ZK-Morvane", true, data);
  EXPECT_EQ(ReadLine(first.out), "running") << "the first copy ended";
  Child second = Start(runtime, "ZK-Morvane", false, data);
  EXPECT_EQ(ExitCode(second.pid), 0) << "a second copy ran beside the first";
  EXPECT_EQ(ReadAll(second.out), "");
  close(first.in);
  EXPECT_EQ(ExitCode(first.pid), 3);
  close(first.out);
  close(second.out);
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

// In a data folder an older version left open, another user can leave
// anything in the lock file's place: their own lock file, held, or a link. None
// of it stands for a copy of this user's program: the first copy comes up (it
// ended at once, without a word, on their held lock), and its guard keeps out a
// second (a link leading nowhere let both run). What a link leads to is left alone.
TEST(SingleInstance, WhatAnotherUserLeftInTheLockFilesPlaceEndsNoCopy) {
  const bool root = geteuid() == 0;
  enum Planted { kTheirsHeld, kLinkToTheirsHeld, kDanglingLink, kPipe };
  const struct {
    const char* name;
    Planted planted;
  } cases[] = {{"their lock, held", kTheirsHeld},
               {"a link to their lock, held", kLinkToTheirsHeld},
               {"a link leading nowhere", kDanglingLink},
               {"a pipe", kPipe}};
  int n = 0;
  for (const auto& c : cases) {
    if (c.planted == kTheirsHeld && !root) continue;
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string data = dir.File("data" + std::to_string(n++));
    const std::string theirs = dir.File("theirs.lock");
    ASSERT_EQ(mkdir(data.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.File("run").c_str(), 0700), 0);
    ASSERT_EQ(chmod(data.c_str(), 0777), 0);
    const std::string lock = MySingleInstance_LockPath("ZK-Morvane", data);
    int held = -1;
    switch (c.planted) {
      case kTheirsHeld:
      case kLinkToTheirsHeld: {
        const std::string file = c.planted == kTheirsHeld ? lock : theirs;
        held = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(held, 0);
        ASSERT_EQ(fchmod(held, 0666), 0);
        if (root) {
          ASSERT_EQ(fchown(held, 65534, 65534), 0);
        }
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        if (c.planted == kLinkToTheirsHeld) {
          ASSERT_EQ(symlink(theirs.c_str(), lock.c_str()), 0);
        }
        break;
      }
      case kDanglingLink:
        ASSERT_EQ(symlink(dir.File("nowhere").c_str(), lock.c_str()), 0);
        break;
      case kPipe:
        ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0);
        break;
    }

    ExpectASecondCopyBesideTheFirstEnds(dir.File("run"), data);
    struct stat st {};
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_FALSE(access(dir.File("nowhere").c_str(), F_OK) == 0) << "a link is not followed";
    if (c.planted == kLinkToTheirsHeld) {
      ASSERT_EQ(lstat(theirs.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0666u) << "their file is left as it was";
    }
    if (held >= 0) close(held);
  }
}

// A data folder its user cannot write takes no lock file, yet a second copy
// on it ends all the same; so does one started after the folder became
// writable again, which can make the lock file the first copy could not.
TEST(SingleInstance, ASecondCopyEndsWhereNoLockFileCanBeMade) {
  const struct {
    const char* name;
    bool writableForTheSecond;
  } cases[] = {{"folder not writable", false}, {"writable for the second copy", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir(testsupport::kReachableByNobody);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // nobody reaches the folders below
    const std::string helper = testsupport::CopyForNobody(SINGLEINSTANCE_HELPER, dir.Path());
    const std::string why = testsupport::WhyNobodyCannotReach(helper);
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string data = dir.File("data");
    const std::string run = dir.File("run");
    for (const std::string& folder : {data, run}) {
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
      if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
      }
    }
    ASSERT_EQ(chmod(data.c_str(), 0500), 0);

    Child first = Start(run, "ZK-Morvane", true, data, true, helper);
    ASSERT_EQ(ReadLine(first.out), "running");
    if (c.writableForTheSecond) {
      ASSERT_EQ(chmod(data.c_str(), 0700), 0);
    }
    Child second = Start(run, "ZK-Morvane", false, data, true, helper);
    EXPECT_EQ(ExitCode(second.pid), 0) << "a second copy ran beside the first";
    EXPECT_EQ(ReadAll(second.out), "");
    close(first.in);
    EXPECT_EQ(ExitCode(first.pid), 3);
    close(first.out);
    close(second.out);
    chmod(data.c_str(), 0700);
  }
}

// A data folder an older version left 0755, or a lock file it left 0644:
// another user opened it then, and holds its lock now, the folder and the file
// closed since. Only a copy of this user's own ends a start: the first copy
// comes up (it ended at once, without a word), and its guard keeps out a
// second all the same.
TEST(SingleInstance, AnotherUsersHoldOnTheLockEndsNoCopy) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's process needs root to start";
  const struct {
    const char* name;
    bool folderHeld, fileHeld;
  } cases[] = {{"the data folder held", true, false},
               {"the lock file held", false, true},
               {"both held", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir(testsupport::kReachableByNobody);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string data = dir.File("data");
    const std::string run = dir.File("run");
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    const std::string lock = MySingleInstance_LockPath("ZK-Morvane", data);
    const int made = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    ASSERT_EQ(fchmod(made, 0644), 0);
    close(made);
    const std::string why = testsupport::WhyNobodyCannotReach(lock);
    if (!why.empty()) GTEST_SKIP() << why;

    // Nobody opens what was open to them then, locks it and keeps it.
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t theirs = fork();
    ASSERT_GE(theirs, 0);
    if (theirs == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
      const int folder = c.folderHeld ? open(data.c_str(), O_RDONLY | O_DIRECTORY) : -1;
      const int file = c.fileHeld ? open(lock.c_str(), O_RDONLY) : -1;
      if ((c.folderHeld && flock(folder, LOCK_EX | LOCK_NB) != 0) ||
          (c.fileHeld && flock(file, LOCK_EX | LOCK_NB) != 0))
        _exit(2);
      (void)!write(ready[1], "r", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char r = 0;
    const bool holding = read(ready[0], &r, 1) == 1;
    close(ready[0]);
    // Closed as a start of this version closes them.
    chmod(data.c_str(), 0700);
    chmod(lock.c_str(), 0600);

    if (holding) ExpectASecondCopyBesideTheFirstEnds(run, data);
    kill(theirs, SIGKILL);
    waitpid(theirs, nullptr, 0);
    ASSERT_TRUE(holding) << "nobody took no lock";
    struct stat st {};
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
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
