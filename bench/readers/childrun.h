#pragma once

// A measurement in a fresh child process, so the peak memory it reads is its
// own and nothing of an earlier run is warm.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <type_traits>

namespace benchstores {

// Runs `run` in a child and answers what it returned (a plain struct), or a
// value-initialised one when the child failed. With BENCH_NO_FORK set it runs
// in this process, for a heap profiler that does not follow children.
template <typename F>
auto InChild(F run) -> decltype(run()) {
  using T = decltype(run());
  static_assert(std::is_trivially_copyable_v<T>);
  if (getenv("BENCH_NO_FORK") != nullptr) return run();
  int fds[2];
  if (pipe(fds) != 0) return T{};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const T out = run();
    _exit(write(fds[1], &out, sizeof out) == sizeof out ? 0 : 1);
  }
  close(fds[1]);
  T got{};
  if (child < 0 || read(fds[0], &got, sizeof got) != sizeof got) got = T{};
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return got;
}

}  // namespace benchstores
