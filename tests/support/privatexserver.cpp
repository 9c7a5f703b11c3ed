#include "tests/support/privatexserver.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace testsupport {

PrivateXServer::PrivateXServer(const std::string& folder) {
  const std::string number = folder + "/xdisplay";
  const std::string script =
      "exec Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>'" + number + "'";
  char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                  const_cast<char*>(script.c_str()), nullptr};
  if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
    pid_ = -1;
    return;
  }
  // A guard against a server that never starts, not a timing.
  std::string text;
  for (int i = 0; i < 3000 && text.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::ifstream in(number);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (text.find('\n') == std::string::npos) return;
  display_ =
      std::make_unique<ScopedEnv>("DISPLAY", (":" + text.substr(0, text.find('\n'))).c_str());
  platform_ = std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "xcb");
}

PrivateXServer::~PrivateXServer() {
  platform_.reset();
  display_.reset();
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace testsupport
