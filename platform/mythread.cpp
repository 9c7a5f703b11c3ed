#include "platform/mythread.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

uint32_t MyPlatform_ThreadId() {
  thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

uint32_t MyPlatform_MainThreadId() { return static_cast<uint32_t>(getpid()); }

bool MyPlatform_IsMainThread() { return MyPlatform_ThreadId() == MyPlatform_MainThreadId(); }

namespace {

// The handler writes its record from static buffers; its deepest part is the
// stack walk. The system's own minimum for its signal frame comes on top.
constexpr size_t kHandlerRoom = 128 * 1024;

// Owns the thread's signal stack: taken off and unmapped as the thread ends.
struct SignalStack {
  void* base = nullptr;
  size_t size = 0;
  ~SignalStack() {
    if (base == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(base, size);
  }
};
thread_local SignalStack OwnStack;

}  // namespace

void MyPlatform_ArmSignalStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
  const long minimum = sysconf(_SC_SIGSTKSZ) > 0 ? sysconf(_SC_SIGSTKSZ) : SIGSTKSZ;
  const size_t room =
      (kHandlerRoom + static_cast<size_t>(minimum) + static_cast<size_t>(page) - 1) /
      static_cast<size_t>(page) * static_cast<size_t>(page);
  // One page below it stays unmapped: a handler that runs out of room faults
  // there instead of writing into whatever lies below.
  const size_t size = room + static_cast<size_t>(page);
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return;
  mprotect(base, static_cast<size_t>(page), PROT_NONE);
  stack_t s{};
  s.ss_sp = static_cast<char*>(base) + page;
  s.ss_size = room;
  if (sigaltstack(&s, nullptr) != 0) {
    munmap(base, size);
    return;
  }
  OwnStack.base = base;
  OwnStack.size = size;
}
