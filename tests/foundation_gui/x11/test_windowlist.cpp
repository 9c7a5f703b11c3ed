#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "foundation/gui/mywindows.h"
#include "foundation/mytool.h"
#include "platform/gui/mywindowlist.h"

extern char** environ;

namespace {

// The helper window runs on the X server of the test (xvfb-run), not offscreen.
class WindowListTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    MyTool_Start();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window list needs an X server (xvfb-run)";
    exe_ = std::filesystem::canonical(QV_TEST_WINDOW).string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(*e);
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {exe_.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, exe_.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    // Until the shown window (the one that tells its process id) exists;
    // bounded so a broken helper ends the test, at once when it has ended.
    for (int i = 0; i < 400 && window_ == 0; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        FAIL() << exe_ << " ended before showing its window";
      }
      for (uint64_t w : MyPlatform_TopLevelWindows()) {
        if (MyPlatform_WindowTitle(w) == "qv-test-window" && MyPlatform_WindowPid(w) == pid_) {
          window_ = w;
        }
      }
      if (window_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  static void TearDownTestSuite() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  static inline pid_t pid_ = 0;
  static inline std::string exe_;
  static inline uint64_t window_ = 0;
};

TEST_F(WindowListTest, FindsTheHelperWindowByTitleAndProgram) {
  ASSERT_NE(window_, 0u);
  EXPECT_EQ(MyWindowText(window_), "qv-test-window");
  EXPECT_EQ(MyWindowExeName(window_), exe_);
  // Title and program: the first such window in stacking order, which may be
  // one of the toolkit's hidden windows of the same program.
  const uint64_t first = MyFindWindowByExe("qv-test", exe_);
  ASSERT_NE(first, 0u);
  EXPECT_NE(MyWindowText(first).find("qv-test-window"), std::string::npos);
  EXPECT_EQ(MyWindowExeName(first), exe_);
  struct Case {
    std::string title, program;
    bool found;
  } cases[] = {
      {"QV-TEST", "", true},
      {"", "qv-test-window", true},
      {"window", "/some/other/folder/QV-TEST-WINDOW", true},
      {"qv-test", "/usr/bin/wrong-program", false},
      {"no such title anywhere", "", false},
  };
  for (const Case& c : cases) {
    const uint64_t w = MyFindWindowByExe(c.title, c.program);
    if (c.found) {
      EXPECT_NE(w, 0u) << c.title << " " << c.program;
      EXPECT_EQ(MyWindowExeName(w), exe_) << c.title << " " << c.program;
    } else {
      EXPECT_EQ(w, 0u) << c.title << " " << c.program;
    }
  }
}

// A toolkit's hidden leader window tells no _NET_WM_PID; the server still
// knows whose it is.
TEST_F(WindowListTest, EveryWindowOfTheHelperHasItsProgram) {
  ASSERT_NE(window_, 0u);
  int helperWindows = 0;
  for (uint64_t w : MyPlatform_TopLevelWindows()) {
    if (MyWindowText(w).find("qv-test-window") == std::string::npos) continue;
    ++helperWindows;
    EXPECT_EQ(MyWindowExeName(w), exe_) << MyWindowText(w);
  }
  EXPECT_GE(helperWindows, 1);
}

TEST_F(WindowListTest, EmptyArgumentsAnswerTheFirstWindow) {
  ASSERT_NE(window_, 0u);
  const std::vector<uint64_t> all = MyPlatform_TopLevelWindows();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(MyFindWindowByExe("", ""), all.front());
  EXPECT_EQ(MyWindowText(0), "");
  EXPECT_EQ(MyWindowExeName(0), "");
}

TEST_F(WindowListTest, AnyThreadMayAsk) {
  ASSERT_NE(window_, 0u);
  uint64_t found = 0;
  std::thread t([&] { found = MyFindWindowByExe("qv-test-window", exe_); });
  t.join();
  EXPECT_NE(found, 0u);
  EXPECT_EQ(found, MyFindWindowByExe("qv-test-window", exe_));
}

}  // namespace
