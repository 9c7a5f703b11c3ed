// The cookie jar and the meta-refresh scan on hostile sizes: 10,000 Set-Cookie
// lines in one answer (alone and through the client over loopback), a 1 MB
// page of META tags whose refresh comes last, and the password masking of a
// log line as long as a header line may be, packed with address starts.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/httpserver.h"
#include "web/myurltools.h"
#include "web/mywebhelpers.h"
#include "web/mywininet.h"

namespace {

constexpr int kCookies = 10000;

std::vector<std::string> CookieValues() {
  std::vector<std::string> values;
  for (int i = 0; i < kCookies; ++i)
    values.push_back("c" + std::to_string(i) + "=" + std::to_string(i * 31) + "; Path=/");
  return values;
}

void BM_SetCookies_OneAnswer(benchmark::State& state) {
  const std::vector<std::string> values = CookieValues();
  size_t size = 0;
  for (auto _ : state) {
    std::string jar;
    MyWeb_SetCookies(jar, values);
    size = jar.size();
    benchmark::DoNotOptimize(jar);
  }
  state.counters["jar bytes"] = static_cast<double>(size);
}

// The same answer taken twice: the second scan meets a full jar.
void BM_SetCookies_SecondAnswer(benchmark::State& state) {
  const std::vector<std::string> values = CookieValues();
  std::string full;
  MyWeb_SetCookies(full, values);
  std::vector<std::string> again;
  for (int i = 0; i < kCookies; ++i) again.push_back("c" + std::to_string(i) + "=new");
  for (auto _ : state) {
    std::string jar = full;
    MyWeb_SetCookies(jar, again);
    benchmark::DoNotOptimize(jar);
  }
}

// One request whose answer sets 10,000 cookies, through the whole client. The
// cookies are short: libcurl refuses a response header block above 300 KB.
void BM_Client_10kCookiesOneAnswer(benchmark::State& state) {
  testsupport::HttpServer server;
  std::vector<std::string> values;
  for (int i = 0; i < kCookies; ++i) values.push_back("c" + std::to_string(i) + "=1");
  server.Route("/set", testsupport::SetCookies(values));
  int failed = 0;
  for (auto _ : state) {
    TMyWinInet w;
    w.Url = server.Url("/set");
    failed += !w.Get() || w.StatusCode != 200;
    benchmark::DoNotOptimize(w.Cookies);
  }
  state.counters["failed"] = failed;
}

std::string MetaPage(size_t bytes) {
  std::string page = "<html><head>";
  int i = 0;
  while (page.size() < bytes)
    page += "<meta http-equiv=\"x-tag-" + std::to_string(i++ % 97) + "\" content=\"v\">\n";
  page += "<meta http-equiv=\"refresh\" content=\"0; url=/next\"></head><body></body></html>";
  return page;
}

void BM_MetaRefresh_1MB(benchmark::State& state) {
  const std::string page = MetaPage(1 << 20);
  int32_t delay = 0;
  std::string target;
  for (auto _ : state) {
    target = MyWeb_GetMetaRefresh(page, "http://h/a/page.html", delay);
    benchmark::DoNotOptimize(target);
  }
  if (target != "http://h/next") state.SkipWithError("refresh not found");
  state.counters["page bytes"] = static_cast<double>(page.size());
}

// 100 KB, the most a header line may hold: one run of "x://" starts, one of
// short addresses with a ":" and no "@" apart by blanks, one of such
// addresses each ending in a quote, which a login may hold, and one of web
// schemes, whose authority starts right after their ":".
void BM_HidePasswords_100KBLine(benchmark::State& state) {
  static const char* const kPieces[] = {"x://", " //a:b", " //a:b'", "http:"};
  std::string line;
  while (line.size() < 100000) line += kPieces[state.range(0)];
  size_t size = 0;
  for (auto _ : state) {
    const std::string masked = MyUrl_HidePasswords(line);
    size = masked.size();
    benchmark::DoNotOptimize(masked);
  }
  if (size != line.size()) state.SkipWithError("a line without a login was changed");
  state.counters["line bytes"] = static_cast<double>(line.size());
}

BENCHMARK(BM_SetCookies_OneAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetCookies_SecondAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Client_10kCookiesOneAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MetaRefresh_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HidePasswords_100KBLine)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Loopback only: no proxy from the environment may come between.
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  MyInet_GlobalInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
