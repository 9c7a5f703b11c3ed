#include "platform/mythread.h"

#include <sys/syscall.h>
#include <unistd.h>

uint32_t MyPlatform_ThreadId() {
  thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

uint32_t MyPlatform_MainThreadId() { return static_cast<uint32_t>(getpid()); }

bool MyPlatform_IsMainThread() { return MyPlatform_ThreadId() == MyPlatform_MainThreadId(); }
