// The built program itself, started as a user would start it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport.h"

extern char** environ;

namespace {

// Starts the program with these variables set, its output thrown away.
pid_t StartProgram(const std::string& program,
                   const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const auto& [name, value] : set)
      replaced = replaced || std::strncmp(*e, (name + "=").c_str(), name.size() + 1) == 0;
    if (!replaced) env.emplace_back(*e);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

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
