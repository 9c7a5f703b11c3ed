#pragma once

#include <mutex>

// A lock the holding thread may take again; each Enter needs its Leave.
// lock()/unlock() make it usable with std::lock_guard and std::unique_lock.
class TMyCriticalSection {
 public:
  TMyCriticalSection() = default;
  TMyCriticalSection(const TMyCriticalSection&) = delete;
  TMyCriticalSection& operator=(const TMyCriticalSection&) = delete;

  void Enter();
  void Leave();

  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex FCriticalSection;
};
