#include "foundation/mythread.h"

bool TMyThreadSafeBoolean::Value() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FValue;
}

void TMyThreadSafeBoolean::SetValue(bool value) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FValue = value;
}

TMyThreadSafeStringList::TMyThreadSafeStringList() : FList(std::make_unique<TStringList>()) {}

TMyThreadSafeStringList::~TMyThreadSafeStringList() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FList->Clear();
  FList.reset();
}
