#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

// Routine identifiers are a 64-bit FNV-1a hash of the routine's trace name,
// computed at compile time; the build-time routine table maps them back.
constexpr int64_t MyTraceId(const char* name) {
  uint64_t h = 14695981039346656037ull;
  for (const char* p = name; *p; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 1099511628211ull;
  }
  return static_cast<int64_t>(h);
}

void MyTrace_EnterRoutine(int64_t id, const void* callerAddress);
void MyTrace_LeaveRoutine(int64_t id);

// Reports entry now and exit on every way out, exceptions included.
class MyTraceScope {
 public:
  MyTraceScope(int64_t id, const void* caller) : id_(id) { MyTrace_EnterRoutine(id, caller); }
  ~MyTraceScope() { MyTrace_LeaveRoutine(id_); }
  MyTraceScope(const MyTraceScope&) = delete;
  MyTraceScope& operator=(const MyTraceScope&) = delete;

 private:
  int64_t id_;
};

// The one line a traced routine starts with. The name must be a string literal
// unique in the whole tree: the build scans for this macro and fails on a clash.
#define MY_TRACE(name)                                                                  \
  const MyTraceScope myTraceScope_(                                                     \
      std::integral_constant<int64_t, MyTraceId(name)>::value, __builtin_return_address(0))
