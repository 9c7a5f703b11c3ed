// The program's own window captions on a real X server: the toolkit adds
// nothing to them, so the main window reads as its caption says and outside
// tools find the trace window by its exact title.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QGuiApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "homeenv.h"
#include "platform/gui/mywindowlist.h"
#include "tests/foundation_gui/guitestsupport.h"
#include "testsupport.h"


namespace {

[[maybe_unused]] const int kOnX11 = setenv("QT_QPA_PLATFORM", "xcb", 1);

// The real program under a HOME of its own, ended when the test is done.
class Program {
 public:
  explicit Program(const std::string& home) {
    std::vector<std::string> env = HomeEnvironment(home);
    std::vector<char*> envp;
    for (std::string& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::string exe = MORVANE_EXE;
    char* argv[] = {exe.data(), nullptr};
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid = 0;
  }
  ~Program() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // The title of the program's first window whose title starts with `prefix`.
  std::string Title(const std::string& prefix) const {
    std::string found;
    for (int i = 0; i < 6000 && found.empty(); ++i) {
      for (uint64_t w : MyPlatform_TopLevelWindows()) {
        if (MyPlatform_WindowPid(w) != pid) continue;
        const std::string title = MyPlatform_WindowTitle(w);
        if (title.rfind(prefix, 0) == 0) found = title;
      }
      if (found.empty()) QTest::qWait(10);
    }
    return found;
  }
  pid_t pid = 0;
};

}  // namespace

TEST(Captions, TheToolkitAddsNothingToTheProgramsCaptions) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X server (xvfb-run)";
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  testsupport::TempDir dir;
  Program program(dir.Path() + "/home");
  ASSERT_GT(program.pid, 0);
  EXPECT_EQ(program.Title("ZK-Morvane 6.0"), "ZK-Morvane 6.0" + std::string(9, ' '));
  const std::string trace = program.Title("com.korvel.mytrace");
  ASSERT_GT(trace.size(), std::string("com.korvel.mytrace.").size()) << trace;
  EXPECT_EQ(trace.find_first_not_of("0123456789", 19), std::string::npos) << trace;
}
