#include "platform/mycrashgate.h"

#include <atomic>

namespace {

std::atomic<uintptr_t> Holder{0};
static_assert(std::atomic<uintptr_t>::is_always_lock_free, "the gate is used in signal handlers");

}  // namespace

uintptr_t MyGate_TakeForCrash(uintptr_t thread) {
  uintptr_t expected = 0;
  Holder.compare_exchange_strong(expected, thread);
  return expected;
}

bool MyGate_TakeForClose() {
  uintptr_t expected = 0;
  return Holder.compare_exchange_strong(expected, kMyGateClose) || expected == kMyGateClose;
}

bool MyGate_Crashing() {
  const uintptr_t holder = Holder.load();
  return holder != 0 && holder != kMyGateClose;
}
