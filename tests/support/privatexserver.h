#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "tests/support/testsupport.h"

namespace testsupport {

// An X server of the test's own (Xvfb), named by DISPLAY with Qt's X11
// platform asked for while it lives: programs a test starts meanwhile render
// on it as on a user's screen (the browser engine through its software
// renderer), whatever display the test runner has or lacks.
class PrivateXServer {
 public:
  // `folder` takes the file through which the server tells its number.
  explicit PrivateXServer(const std::string& folder);
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // False when no server could be started (no Xvfb).
  bool Running() const { return display_ != nullptr; }

 private:
  pid_t pid_ = -1;
  std::unique_ptr<ScopedEnv> display_, platform_;
};

}  // namespace testsupport
