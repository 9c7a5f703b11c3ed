// The built program itself, started as a user would start it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "apptest.h"
#include "platform/gui/myclosesignals.h"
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

}  // namespace

// Two copies on one data folder spoil each other's run (the second ends the
// first one's helpers and empties its folders), whatever their runtime folders.
TEST(Program, ASecondCopyOnTheSameDataEndsWhateverItsRuntimeFolder) {
  testsupport::TempDir dir;
  const std::string home = dir.File("home");
  for (const std::string& folder :
       {home, home + "/.config", dir.File("run1"), dir.File("run2"), dir.File("prog")})
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // From a folder of its own: no helper beside it for it to end.
  const std::string program = dir.File("prog/morvane");
  std::filesystem::copy_file(MORVANE_EXE, program);
  std::filesystem::permissions(program, std::filesystem::perms(0700));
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

// A session ends a program by a signal: a logout or `kill` (SIGTERM), a
// terminal that went away (SIGHUP), Ctrl+C (SIGINT). Each closes it as a
// confirmed close does: the settings saved, temp and the helpers' folder
// removed, exit code 0. Nobody may be there to answer: settings that cannot be
// saved are told on standard error and in the error log, and the close goes on.
TEST(Program, ASignalClosesItAsAConfirmedCloseDoes) {
  struct Case {
    int signal;
    bool settingsBlocked;
  } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGTERM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) +
                 (c.settingsBlocked ? ", settings blocked" : ""));
    testsupport::TempDir dir;
    const std::string home = dir.File("home");
    for (const std::string& folder : {home, home + "/.config", dir.File("run"), dir.File("prog")})
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string program = dir.File("prog/morvane");
    std::filesystem::copy_file(MORVANE_EXE, program);
    std::filesystem::permissions(program, std::filesystem::perms(0700));
    const std::string errors = dir.File("stderr.txt");
    const pid_t pid = StartProgram(program,
                                   {{"HOME", home},
                                    {"XDG_CONFIG_HOME", home + "/.config"},
                                    {"XDG_RUNTIME_DIR", dir.File("run")},
                                    {"QT_QPA_PLATFORM", "offscreen"}},
                                   errors);
    ASSERT_GT(pid, 0);
    const std::string data = home + "/.config/korvel/ZK-Morvane";
    const std::string settings = data + "/morvane.ini";
    int status = 0;
    bool ended = false;
    // Up once its window has made temp and written nothing yet.
    for (int i = 0; i < 6000 && !std::filesystem::exists(data + "/edgedata") && !ended; ++i) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      usleep(20000);
    }
    ASSERT_FALSE(ended) << "the program ended by itself";
    ASSERT_TRUE(std::filesystem::exists(data + "/temp"));
    std::filesystem::create_directories(data + "/edgedata/cache1");
    ASSERT_FALSE(std::filesystem::exists(settings));
    // A folder in the file's place: no save can replace it.
    if (c.settingsBlocked) std::filesystem::create_directories(settings);

    kill(pid, c.signal);
    ended = Ended(pid, 60, status);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::filesystem::is_regular_file(settings), !c.settingsBlocked);
    EXPECT_FALSE(std::filesystem::exists(data + "/temp"));
    EXPECT_FALSE(std::filesystem::exists(data + "/edgedata"));
    if (c.settingsBlocked) {
      const auto read = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
      };
      const std::string told = "Settings could not be saved:";
      EXPECT_NE(read(errors).find(told + "\n" + settings), std::string::npos) << read(errors);
      EXPECT_NE(read(data + "/morvane.err").find(told + "\r\n" + settings), std::string::npos);
    }
  }
}

// The first signal asks the window to close; a second one, while the first
// is still unanswered (a hung window, or one past its event loop), ends the
// process as the signal does, so kill and Ctrl+C always work.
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

TEST(Program, ASecondSignalEndsTheProcessAsTheSignalDoes) {
  const int status = InChildWithApplication([] {
    MyPlatform_CatchCloseSignals([] {});
    raise(SIGTERM);  // asked; no event loop answers it
    raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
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
  const bool ended = Ended(pid, 60, status);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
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
