#pragma once

#include <cstdint>
#include <thread>
#include <utility>

// Kernel thread id of the calling thread (what the system calls the thread id).
uint32_t MyPlatform_ThreadId();
// The process's main thread is the one whose thread id equals the process id;
// this holds before any Qt object exists.
uint32_t MyPlatform_MainThreadId();
bool MyPlatform_IsMainThread();

// Gives the calling thread a stack of its own for signal handlers, sized for
// the crash handler, unless it has one: a thread that overflows its stack, or
// faults with its stack pointer anywhere, is still reported. Freed as the
// thread ends. Every thread the programs start calls it first.
void MyPlatform_ArmSignalStack();

// std::thread whose body runs with its signal stack armed.
template <class F>
std::thread MyPlatform_StartThread(F&& body) {
  return std::thread([body = std::forward<F>(body)]() mutable {
    MyPlatform_ArmSignalStack();
    body();
  });
}
