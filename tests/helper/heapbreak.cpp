// Loaded into the helper (LD_PRELOAD) by the tests of a broken heap: once the
// file named by HEAPBREAK_CUE exists, a thread frees a chunk twice, and glibc
// aborts with that heap's lock held. Only the helper itself: not its
// reporter, nor the browser engine's processes.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool IsTheHelperItself() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  exe[n] = '\0';
  const char* name = std::strrchr(exe, '/');
  if (std::strcmp(name != nullptr ? name + 1 : exe, "qvedge") != 0) return false;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return args.find("--crash-report=") == std::string::npos;
}

// Too large for the lock-free caches, and freed beside a live neighbour, so
// glibc finds it under the lock.
__attribute__((noinline)) void FreeTwice() {
  char* volatile chunk = static_cast<char*>(std::malloc(4000));
  char* volatile neighbour = static_cast<char*>(std::malloc(4000));
  neighbour[0] = chunk[0] = 1;
  std::free(chunk);
  std::free(chunk);
}

void* WaitForCue(void* cue) {
  struct stat st {};
  while (stat(static_cast<const char*>(cue), &st) != 0) usleep(20000);
  FreeTwice();
  return nullptr;
}

__attribute__((constructor)) void Start() {
  const char* cue = std::getenv("HEAPBREAK_CUE");
  if (cue == nullptr || !IsTheHelperItself()) return;
  pthread_t t;
  if (pthread_create(&t, nullptr, &WaitForCue, strdup(cue)) == 0) pthread_detach(t);
}

}  // namespace
