#pragma once

#include <memory>

#include "foundation/mystringlist.h"
#include "foundation/mywinapi.h"

// A value behind its own re-entrant lock.
class TMyThreadSafe {
 public:
  TMyThreadSafe() = default;
  virtual ~TMyThreadSafe() = default;
  TMyThreadSafe(const TMyThreadSafe&) = delete;
  TMyThreadSafe& operator=(const TMyThreadSafe&) = delete;

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

 protected:
  std::recursive_mutex FLock;
};

// The stop flag a check thread polls and the main thread sets.
class TMyThreadSafeBoolean : public TMyThreadSafe {
 public:
  bool Value();
  void SetValue(bool value);

 private:
  bool FValue = false;
};

// The caller takes Lock/Unlock around every use of List().
class TMyThreadSafeStringList : public TMyThreadSafe {
 public:
  TMyThreadSafeStringList();
  ~TMyThreadSafeStringList() override;

  TStringList& List() { return *FList; }

 private:
  std::unique_ptr<TStringList> FList;
};
