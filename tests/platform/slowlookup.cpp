#include "slowlookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace slowlookup {
namespace {

std::mutex mutex;
std::condition_variable changed;
bool released = false;
int entered = 0;
int completed = 0;

// Long enough that a transfer waiting for the lookup is plainly caught doing so.
constexpr auto kSafetyWait = std::chrono::seconds(20);

int HoldThenFail() {
  std::unique_lock lock(mutex);
  ++entered;
  changed.notify_all();
  changed.wait_for(lock, kSafetyWait, [] { return released; });
  ++completed;
  changed.notify_all();
  return EAI_NONAME;
}

}  // namespace

int Entered() {
  std::lock_guard lock(mutex);
  return entered;
}

int Completed() {
  std::lock_guard lock(mutex);
  return completed;
}

bool WaitEntered(int count) {
  std::unique_lock lock(mutex);
  return changed.wait_for(lock, std::chrono::seconds(20), [&] { return entered >= count; });
}

void Release() {
  std::unique_lock lock(mutex);
  released = true;
  changed.notify_all();
  changed.wait_for(lock, std::chrono::seconds(20), [] { return completed >= entered; });
}

void Arm() {
  std::lock_guard lock(mutex);
  released = false;
  entered = 0;
  completed = 0;
}

}  // namespace slowlookup

// Replaces the C library's for the whole test program: libcurl's resolver
// thread calls this one.
extern "C" int getaddrinfo(const char* __restrict node, const char* __restrict service,
                           const struct addrinfo* __restrict hints,
                           struct addrinfo** __restrict res) {
  if (node && std::strcmp(node, slowlookup::kSlowHost) == 0) return slowlookup::HoldThenFail();
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real ? real(node, service, hints, res) : EAI_SYSTEM;
}
