// Sends one command to a running program's trace thread and waits for its
// answer; for developers and tests.
//
//   mytracecmd <trace thread id> <command number>
//
// Exit code 0 when the thread answered "ok"; 1 when it could not be reached,
// refused the caller or ignored the command.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tracing/mytracethread.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mytracecmd <thread id> <command>\n");
    return 2;
  }
  const unsigned long id = std::strtoul(argv[1], nullptr, 10);
  if (!SendTraceCommand(static_cast<uint32_t>(id), argv[2], 10000)) {
    std::fprintf(stderr, "mytracecmd: no answer from trace thread %lu\n", id);
    return 1;
  }
  std::printf("ok\n");
  return 0;
}
