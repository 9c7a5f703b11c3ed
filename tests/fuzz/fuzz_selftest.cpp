// fuzz-deps: platform
#include <cstddef>
#include <cstdint>

#include "platform/mythread.h"

// Keeps the fuzz build alive before the parsers have their own targets.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  volatile uint32_t sink = size > 0 ? data[0] : MyPlatform_ThreadId();
  (void)sink;
  return 0;
}
