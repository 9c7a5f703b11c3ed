// An endless answer read without a size limit of the caller's (MaxSizeKB 0):
// the body stops at the decoded-body cap. The counters give how far the
// process's resident memory rose during the read (its peak, reset before
// each read) beside the cap and the body's length, plain and chunked.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/support/httpserver.h"
#include "web/mybrotlientry.h"
#include "web/mywininet.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// A "VmRSS:"-style line of /proc/self/status, in bytes.
double StatusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) * 1024.0;
  }
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_EndlessBody(benchmark::State& state) {
  testsupport::HttpServer s;
  const std::string piece(1 << 20, 'e');
  const bool chunked = state.range(0) != 0;
  s.Route("/endless", [&](const testsupport::HttpRequest&, testsupport::HttpResponse& r) {
    r.body = piece;
    r.repeat = 1 << 20;  // a terabyte: never reached
    r.chunked = chunked;
    r.piece = 1 << 20;
  });
  double growth = 0;
  size_t length = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const double before = StatusBytes("VmRSS:");
    ResetPeak();
    state.ResumeTiming();
    {
      TMyWinInet w;
      w.Url = s.Url("/endless");
      w.TimeoutSec = 300;
      w.Get();
      length = w.Body.size();
      state.PauseTiming();
      growth = std::max(growth, StatusBytes("VmHWM:") - before);
      state.ResumeTiming();
    }
  }
  state.counters["growth_MiB"] = growth / kMiB;
  state.counters["cap_MiB"] = static_cast<double>(kMyMaxDecodedBodySize) / kMiB;
  state.counters["body_MiB"] = static_cast<double>(length) / kMiB;
}
BENCHMARK(BM_EndlessBody)->ArgName("chunked")->Arg(0)->Arg(1)->Iterations(3)->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
