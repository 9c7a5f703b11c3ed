#include "tests/support/testsupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

std::string MakeTempDir(const std::filesystem::path& parent) {
  std::string pattern = (parent / "morvane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

TempDir::TempDir() : path_(MakeTempDir(std::filesystem::temp_directory_path())) {}

TempDir::TempDir(TReach) {
  std::filesystem::path parent = std::filesystem::temp_directory_path();
  if (!WhyNobodyCannotReach(parent.string()).empty() && WhyNobodyCannotReach("/tmp").empty())
    parent = "/tmp";
  path_ = MakeTempDir(parent);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::string WhyNobodyCannotReach(const std::string& path) {
  if (geteuid() != 0) return {};
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "no pipe";
  const bool folder = std::filesystem::is_directory(path);
  const pid_t pid = fork();
  if (pid == 0) {
    int error = 0;
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      error = errno;
    } else if (access(path.c_str(), folder ? X_OK : R_OK) != 0) {
      error = errno;
    }
    (void)!write(out[1], &error, sizeof error);
    _exit(0);
  }
  close(out[1]);
  int error = -1;
  const bool read = ::read(out[0], &error, sizeof error) == sizeof error;
  close(out[0]);
  waitpid(pid, nullptr, 0);
  if (!read) return "the probe as nobody did not answer";
  if (error == 0) return {};
  return "nobody (65534) cannot reach " + path + ": " + std::strerror(error) +
         " (a folder on the way is closed to other users)";
}

std::string CopyForNobody(const std::string& program, const std::string& folder) {
  const std::string copy =
      folder + "/" + std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(copy, std::filesystem::perms(0755));
  return copy;
}

}  // namespace testsupport
