#include "platform/myclock.h"

#include <time.h>

namespace {
uint64_t ReadMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
}  // namespace

uint64_t MyPlatform_TickCount64() { return ReadMs(CLOCK_BOOTTIME); }

uint64_t MyPlatform_MonotonicMs() { return ReadMs(CLOCK_MONOTONIC); }
