#pragma once

#include <cstdint>

// Kernel thread id of the calling thread (what the system calls the thread id).
uint32_t MyPlatform_ThreadId();
// The process's main thread is the one whose thread id equals the process id;
// this holds before any Qt object exists.
uint32_t MyPlatform_MainThreadId();
bool MyPlatform_IsMainThread();
