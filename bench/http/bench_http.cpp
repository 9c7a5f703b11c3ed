// 1,000 GETs, one after another and spread over 6 threads, through TMyWinInet and
// through bare libcurl loops, against the same loopback server in one run.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/httpserver.h"
#include "web/mywininet.h"

namespace {

constexpr int kRequests = 1000;
constexpr int kThreads = 6;

testsupport::HttpServer& Server() {
  static auto* server = [] {
    auto* s = new testsupport::HttpServer();
    std::string page = "<html><head><title>bench</title></head><body>";
    while (page.size() < 4000) page += "<p>Some text of a page, as a bookmark would answer.</p>\n";
    page += "</body></html>";
    s->Route("/page", [page](const testsupport::HttpRequest&, testsupport::HttpResponse& r) {
      r.AddHeader("Content-Type", "text/html; charset=utf-8");
      r.body = page;
    });
    return s;
  }();
  return *server;
}

bool ClientGet(const std::string& url) {
  TMyWinInet w;
  w.Url = url;
  w.TimeoutSec = 60;
  w.AcceptLanguage = "en";
  return w.Get() && w.StatusCode == 200;
}

size_t Sink(char*, size_t size, size_t count, void* user) {
  *static_cast<size_t*>(user) += size * count;
  return size * count;
}

// What a plain libcurl program would do for one fresh request: same protocol
// version and no keep-alive across requests, like the client's fresh handles.
bool BareGet(CURL* e, const std::string& url) {
  size_t bytes = 0;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Sink);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &bytes);
  long code = 0;
  bool ok = curl_easy_perform(e) == CURLE_OK;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  return ok && code == 200 && bytes > 0;
}

bool BareFresh(const std::string& url) {
  CURL* e = curl_easy_init();
  bool ok = BareGet(e, url);
  curl_easy_cleanup(e);
  return ok;
}

// The same fresh request carrying the client's browser-like header lines: what
// libcurl itself spends on sending them, apart from the client's own work.
bool BareProfileFresh(const std::string& url) {
  static curl_slist* const lines = [] {
    curl_slist* l = nullptr;
    for (const std::string& line :
         {std::string("upgrade-insecure-requests: 1"), std::string("dnt: 1"),
          "user-agent: " + std::string(kMyDefaultUserAgent),
          std::string("cache-control: max-age=0"),
          std::string("accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,"
                      "image/apng,*/*;q=0.8,application/signed-exchange;v=b3;q=0.9"),
          std::string("sec-fetch-site: none"), std::string("sec-fetch-mode: navigate"),
          std::string("sec-fetch-user: ?1"), std::string("sec-fetch-dest: document"),
          std::string("accept-encoding: gzip, deflate, br"), std::string("accept-language: en")})
      l = curl_slist_append(l, line.c_str());
    return l;
  }();
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, lines);
  bool ok = BareGet(e, url);
  curl_easy_cleanup(e);
  return ok;
}

template <typename F>
void Sequential(benchmark::State& state, F get) {
  const std::string url = Server().Url("/page");
  int failed = 0;
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i) failed += !get(url);
  state.counters["failed"] = failed;
  state.counters["req/s"] = benchmark::Counter(static_cast<double>(kRequests),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

template <typename F>
void Threaded(benchmark::State& state, F get) {
  const std::string url = Server().Url("/page");
  std::atomic<int> failed{0};
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        while (next.fetch_add(1) < kRequests) failed += !get(url);
      });
    for (auto& t : threads) t.join();
  }
  state.counters["failed"] = failed.load();
  state.counters["req/s"] = benchmark::Counter(static_cast<double>(kRequests),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Client_Sequential(benchmark::State& s) { Sequential(s, ClientGet); }
void BM_BareCurl_Sequential(benchmark::State& s) { Sequential(s, BareFresh); }
void BM_BareCurlProfile_Sequential(benchmark::State& s) { Sequential(s, BareProfileFresh); }
void BM_Client_6Threads(benchmark::State& s) { Threaded(s, ClientGet); }
void BM_BareCurl_6Threads(benchmark::State& s) { Threaded(s, BareFresh); }
void BM_BareCurlProfile_6Threads(benchmark::State& s) { Threaded(s, BareProfileFresh); }

// For reference only: one reused handle keeps its connection alive, which the
// client deliberately does not (each request starts fresh).
void BM_BareCurlKeepAlive_Sequential(benchmark::State& state) {
  CURL* e = curl_easy_init();
  Sequential(state, [e](const std::string& url) { return BareGet(e, url); });
  curl_easy_cleanup(e);
}

// One pass of 1,000 requests per repetition; repetitions are interleaved at random
// across the benchmarks so a burst of load elsewhere does not land on one side only.
void Setup(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(9)
      ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
}

BENCHMARK(BM_Client_Sequential)->Apply(Setup);
BENCHMARK(BM_BareCurl_Sequential)->Apply(Setup);
BENCHMARK(BM_BareCurlProfile_Sequential)->Apply(Setup);
BENCHMARK(BM_Client_6Threads)->Apply(Setup);
BENCHMARK(BM_BareCurl_6Threads)->Apply(Setup);
BENCHMARK(BM_BareCurlProfile_6Threads)->Apply(Setup);
BENCHMARK(BM_BareCurlKeepAlive_Sequential)->Apply(Setup);

}  // namespace

int main(int argc, char** argv) {
  // Loopback only: no proxy from the environment may come between.
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  MyInet_GlobalInit();
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
