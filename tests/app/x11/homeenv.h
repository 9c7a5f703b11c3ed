#pragma once

// The environment of a real program started under a HOME of its own: this
// process's environment with HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR moved
// into `home`, whose folders are made.

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

inline std::vector<std::string> HomeEnvironment(const std::string& home) {
  std::filesystem::create_directories(home + "/.config");
  std::filesystem::create_directories(home + "/run");
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('='));
    if (key != "HOME" && key != "XDG_CONFIG_HOME" && key != "XDG_RUNTIME_DIR") env.push_back(kv);
  }
  env.push_back("HOME=" + home);
  env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
  return env;
}
