#pragma once

#include <string>

namespace testsupport {

// For a test whose child runs as nobody (65534): its folder lies where they
// can reach it, /tmp when the temporary folder of the tests is closed to them
// (a TMPDIR of root's alone).
enum TReach { kReachableByNobody };

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  explicit TempDir(TReach);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Sets (or, with nullptr, removes) an environment variable for one test and
// puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Why nobody (65534), the user root's tests switch to where mode bits must
// bind, cannot reach `path` (search every folder on the way to it and read
// it, or search it when it is a folder); empty when they can, or when the
// tests do not run as root and switch to no one.
std::string WhyNobodyCannotReach(const std::string& path);

// `program` copied into `folder` (made reachable for nobody by the caller)
// for a child that runs as nobody: a build tree inside a folder only root
// can enter is out of their reach. The copy's path.
std::string CopyForNobody(const std::string& program, const std::string& folder);

}  // namespace testsupport
