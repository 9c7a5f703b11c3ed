#pragma once

#include <cstdint>

// Millisecond tick counters. Deadlines run on the boot clock, which keeps
// counting while the machine sleeps; heartbeats use the monotonic clock.
uint64_t MyPlatform_TickCount64();
uint64_t MyPlatform_MonotonicMs();
