// The hooks every traced routine runs on entry and exit. Goals: enter+leave at
// most 20 ns on any thread, and each of six threads tracing at once as fast
// as one thread alone (within 1.5x). With several threads, the CPU column is
// each thread's own cost per iteration: compare threads:1 with threads:6, and
// the thread CPU times of BM_HelperCallsPerThread/1 and /6 (the machine's
// other load changes the wall times, not these).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tracing/mytrace.h"

namespace {

void StartTracer() {
  static const bool started = [] {
    MyTrace_Start();
    return true;
  }();
  (void)started;
}

std::atomic<unsigned> sink{0};

[[gnu::noinline]] unsigned UntracedHelper(unsigned x) {
  benchmark::ClobberMemory();
  return x * 2654435761u + 1;
}

// A small traced routine as the string helpers are: one macro line and a few
// instructions of work.
[[gnu::noinline]] unsigned TracedHelper(unsigned x) {
  MY_TRACE("BenchTracing_Helper");
  benchmark::ClobberMemory();
  return x * 2654435761u + 1;
}

[[gnu::noinline]] unsigned TracedOuter(unsigned x) {
  MY_TRACE("BenchTracing_Outer");
  return TracedHelper(x) ^ TracedHelper(x + 1);
}

// The same call without the hooks, to subtract.
void BM_UntracedCall(benchmark::State& state) {
  unsigned x = 0;
  for (auto _ : state) x = UntracedHelper(x);
  sink += x;
}
BENCHMARK(BM_UntracedCall);

// The outermost traced routine of a thread, entered and left with nothing
// else on its stack (a worker's first and last report each time).
void BM_EnterLeaveOutermost(benchmark::State& state) {
  StartTracer();
  unsigned x = static_cast<unsigned>(state.thread_index());
  for (auto _ : state) x = TracedHelper(x);
  sink += x;
}
BENCHMARK(BM_EnterLeaveOutermost)->ThreadRange(1, 8);

// Nested calls: three enter+leave pairs per iteration under an outer routine.
void BM_EnterLeaveNested(benchmark::State& state) {
  StartTracer();
  MY_TRACE("BenchTracing_Bench");
  unsigned x = static_cast<unsigned>(state.thread_index());
  for (auto _ : state) x = TracedOuter(x);
  sink += x;
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_EnterLeaveNested)->ThreadRange(1, 8);

// The same routine on a thread that is not the benchmark's own (which may be
// the process's main thread, whose record is kept apart).
void BM_EnterLeaveOnWorker(benchmark::State& state) {
  StartTracer();
  for (auto _ : state) {
    unsigned x = 0;
    std::thread w([&] {
      for (int i = 0; i < 100000; ++i) x = TracedHelper(x);
    });
    w.join();
    sink += x;
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_EnterLeaveOnWorker)->Unit(benchmark::kMillisecond);

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// 300,000 traced helper calls per thread, on 1 and on 6 threads at once. The
// time reported is the largest CPU time any one thread spent on its calls.
void BM_HelperCallsPerThread(benchmark::State& state) {
  StartTracer();
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::mutex lock;
    double slowest = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        const double start = ThreadCpuSeconds();
        unsigned x = static_cast<unsigned>(t);
        for (int i = 0; i < 300000; ++i) x = TracedHelper(x);
        const double spent = ThreadCpuSeconds() - start;
        sink += x;
        std::lock_guard<std::mutex> hold(lock);
        slowest = std::max(slowest, spent);
      });
    }
    for (auto& w : pool) w.join();
    state.SetIterationTime(slowest);
  }
}
BENCHMARK(BM_HelperCallsPerThread)->Arg(1)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
