#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <QString>
#include <regex>
#include <string>

#include "regex/myregextools.h"
#include "regex/regexpr_zk.h"

namespace {

// The address pattern of MyUrl_FirstUrl / MyUrl_AllUrls.
const char* const kUrlPattern =
    "(http|ftp|ftps|https)://([\\w_-]+(?:(?:\\.[\\w_-]+)+))([\\w.,@?^=%&:/~+#-]*[\\w@?^=%&/~+#-])?";

// A deterministic page of about 1 MB: running text, markup, and an address in
// roughly every paragraph.
const std::string& Page() {
  static const std::string page = [] {
    std::string s = "<!DOCTYPE html><html><head><title>Bookmarks</title></head><body>\n";
    uint32_t seed = 12345;
    auto rnd = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    const char* words[] = {"lorem",   "ipsum", "dolor", "sit",  "amet", "http", "ftp", "free",
                           "hosting", "fast",  "https", "link", "home", "page", "file"};
    const char* hosts[] = {"www.example.com",     "news.site.org",      "ftp.kernel.org",
                           "a.b.c.d.example.net", "shop.example.co.uk", "x.io"};
    int n = 0;
    while (s.size() < 1000000) {
      s += "<p class=\"item\">";
      for (int w = 0; w < 40; ++w) {
        s += words[rnd(15)];
        s += ' ';
      }
      const char* scheme = rnd(4) == 0 ? "ftp" : (rnd(2) ? "https" : "http");
      s += "<a href=\"";
      s += scheme;
      s += "://";
      s += hosts[rnd(6)];
      s += "/path/" + std::to_string(n++) + "/page.html?id=" + std::to_string(rnd(100000)) +
           "&amp;q=x\">Link</a>";
      s += " see also HTTP://WWW.Example.COM/Upper, ok.</p>\n";
    }
    s += "</body></html>\n";
    return s;
  }();
  return page;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  return s;
}

void BM_Helper_AllMatches(benchmark::State& state) {
  const std::string& page = Page();
  size_t lines = 0;
  for (auto _ : state) {
    std::string all = MyRegex_AllMatches(page, kUrlPattern, false);
    lines = size_t(std::count(all.begin(), all.end(), '\n'));
    benchmark::DoNotOptimize(all);
  }
  state.counters["matches"] = double(lines);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

void BM_Engine_Scan(benchmark::State& state) {
  const std::u16string text = QString::fromStdString(LowerAscii(Page())).toStdU16String();
  TRegExpr re;
  MyRegex_SetDefaultModifiers(re);
  re.SetPattern(QString::fromLatin1(kUrlPattern).toStdU16String());
  size_t count = 0;
  for (auto _ : state) {
    count = 0;
    bool found = re.Exec(text);
    while (found) {
      ++count;
      found = re.ExecNext();
    }
  }
  state.counters["matches"] = double(count);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Page().size()));
}

void BM_StdRegex_Scan(benchmark::State& state) {
  const std::string text = LowerAscii(Page());
  const std::regex re(kUrlPattern, std::regex::ECMAScript);
  size_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
      ++count;
    }
  }
  state.counters["matches"] = double(count);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Pcre2NoJit_Scan(benchmark::State& state) {
  const std::string text = LowerAscii(Page());
  int err = 0;
  PCRE2_SIZE errOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kUrlPattern), PCRE2_ZERO_TERMINATED,
                                   0, &err, &errOffset, nullptr);
  if (!code) {
    state.SkipWithError("pcre2_compile failed");
    return;
  }
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  size_t count = 0;
  for (auto _ : state) {
    count = 0;
    PCRE2_SIZE offset = 0;
    while (offset <= text.size()) {
      int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset, 0,
                           md, nullptr);
      if (rc < 0) break;
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      ++count;
      offset = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
  }
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  state.counters["matches"] = double(count);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_Helper_AllMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdRegex_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre2NoJit_Scan)->Unit(benchmark::kMillisecond);
