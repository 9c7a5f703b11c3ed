// Sees every C++ throw of the process, so the tracer can snapshot the call
// stacks while the raising routines are still on them. The program's own
// definition of __cxa_throw takes precedence over the C++ runtime's, for
// throws inside the runtime too; the real one is then called.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

#include "tracing/myexcept.h"
#include "tracing/mytrace.h"

namespace {

// The type_info parameter is declared void*: the compiler's built-in
// declaration would otherwise clash with this one.
using CxaThrowFn = void (*)(void*, void*, void (*)(void*));

CxaThrowFn RealThrow() {
  static const CxaThrowFn fn = reinterpret_cast<CxaThrowFn>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return fn;
}

}  // namespace

void MyTrace_LinkThrowHook() {}

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  MyTrace_ExceptionRaised(object, reinterpret_cast<uint64_t>(__builtin_return_address(0)));
  MyExcept_RecordThrow(object);
  const CxaThrowFn real = RealThrow();
  if (real == nullptr) std::abort();
  real(object, type, destroy);
  __builtin_unreachable();
}
