#pragma once

// A wait for files that another process makes in one folder: the waiting
// thread sleeps until an entry of the folder is created, written or moved in
// (inotify), or until its time is up. A caller that looks for its file after
// each wake then finds it at once instead of at its next poll. Where the
// folder cannot be watched (no such folder, the user's inotify limit reached)
// the wait only sleeps, and the caller's poll is all there is.

#include <cstdint>
#include <string>

class TMyFolderWatch {
 public:
  explicit TMyFolderWatch(const std::string& folder);
  ~TMyFolderWatch();
  TMyFolderWatch(const TMyFolderWatch&) = delete;
  TMyFolderWatch& operator=(const TMyFolderWatch&) = delete;

  bool Watching() const { return FFd >= 0; }
  // Sleeps until the folder changed or timeoutMs passed; true when a change woke it.
  bool Wait(int32_t timeoutMs);

 private:
  int FFd = -1;
};
