// Times this project's regex engine against PCRE2's interpreter, and for the address scan also
// against std::regex and the MyRegex_AllMatches helper. The inputs are built once in
// function-local statics: a page of about 1 MB with links, a log of about 1 MB, two short subjects
// that force heavy backtracking, and a keyword alternation whose size is the benchmark argument.
// EngineAllMatches and Pcre2AllMatches each count every match of one pass into a matches counter,
// so the two sides can be compared. The define must come before pcre2.h, and it selects PCRE2's
// 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <QString>
#include <cstdio>
#include <regex>
#include <string>

#include "bench/ratios.h"
#include "regex/myregextools.h"
#include "regex/regexpr_zk.h"

namespace {

// The address pattern of MyUrl_FirstUrl / MyUrl_AllUrls.
const char* const kUrlPattern =
    "(http|ftp|ftps|https)://([\\w_-]+(?:(?:\\.[\\w_-]+)+))([\\w.,@?^=%&:/~+#-]*[\\w@?^=%&/~+#-])?";

// A deterministic page of about 1 MB: running text, markup, and an address in
// roughly every paragraph.
const std::string& Page() {
  // Built on first use and kept for the process, so every benchmark sees the same string and the
  // build stays outside the timed loops.
  static const std::string page = [] {
    std::string s = "<!DOCTYPE html><html><head><title>Bookmarks</title></head><body>\n";
    uint32_t seed = 12345;
    // A linear congruential step; the upper bits taken modulo n give 0 to n-1, and the fixed seed
    // makes the page the same on every run.
    auto rnd = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    // Some words are schemes without ://, which a scan must reject.
    const char* words[] = {"lorem",   "ipsum", "dolor", "sit",  "amet", "http", "ftp", "free",
                           "hosting", "fast",  "https", "link", "home", "page", "file"};
    const char* hosts[] = {"www.example.com",     "news.site.org",      "ftp.kernel.org",
                           "a.b.c.d.example.net", "shop.example.co.uk", "x.io"};
    int n = 0;
    // Paragraphs are added until the page reaches 1 000 000 bytes, so it ends slightly above that.
    while (s.size() < 1000000) {
      s += "<p class=\"item\">";
      for (int w = 0; w < 40; ++w) {
        s += words[rnd(15)];
        s += ' ';
      }
      // About one link in four is ftp; the rest are split between https and http.
      const char* scheme = rnd(4) == 0 ? "ftp" : (rnd(2) ? "https" : "http");
      s += "<a href=\"";
      s += scheme;
      s += "://";
      s += hosts[rnd(6)];
      // n makes every path distinct.
      s += "/path/" + std::to_string(n++) + "/page.html?id=" + std::to_string(rnd(100000)) +
           "&amp;q=x\">Link</a>";
      // An upper-case address in every paragraph; the scans below run on the page as lowered by
      // LowerAscii.
      s += " see also HTTP://WWW.Example.COM/Upper, ok.</p>\n";
    }
    s += "</body></html>\n";
    return s;
  }();
  return page;
}

// Shifts only A to Z by 32 to a to z ('A' 65 to 'a' 97); other bytes stay as they are, so the
// length is unchanged, which the bytes-processed figures rely on.
std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  return s;
}

// Every match of `pattern` over `text` with this engine (default modifiers).
void EngineAllMatches(benchmark::State& state, const char* pattern, const std::string& text) {
  // The UTF-16 conversion is made once, outside the timed loop.
  const std::u16string text16 = QString::fromStdString(text).toStdU16String();
  TRegExpr re;
  MyRegex_SetDefaultModifiers(re);
  re.SetPattern(QString::fromLatin1(pattern).toStdU16String());
  size_t count = 0;
  for (auto _ : state) {
    // The helpers hand the engine a text of their own; the copy is not the scan.
    state.PauseTiming();
    std::u16string input = text16;
    state.ResumeTiming();
    // Reset each pass, so the counter reports the matches of one scan.
    count = 0;
    // Exec takes the text and finds the first match; ExecNext resumes after the last match until
    // none is left.
    bool found = re.Exec(std::move(input));
    while (found) {
      ++count;
      found = re.ExecNext();
    }
  }
  state.counters["matches"] = double(count);
}

// The same with PCRE2's interpreter.
void Pcre2AllMatches(benchmark::State& state, const char* pattern, const std::string& text) {
  int err = 0;
  PCRE2_SIZE errOffset = 0;
  // Options 0 and no call to pcre2_jit_compile, so matching runs in the interpreter.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0,
                                   &err, &errOffset, nullptr);
  if (!code) {
    state.SkipWithError("pcre2_compile failed");
    return;
  }
  // The match data is sized from the pattern's capture count.
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  // The backtracking cases go past PCRE2's default match limit; this engine
  // has no such limit, so neither side stops early.
  pcre2_match_context* mc = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(mc, UINT32_MAX);
  pcre2_set_depth_limit(mc, UINT32_MAX);
  size_t count = 0;
  for (auto _ : state) {
    count = 0;
    PCRE2_SIZE offset = 0;
    // The <= lets an empty match at the very end be found.
    while (offset <= text.size()) {
      int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset, 0,
                           md, mc);
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) {
        state.SkipWithError("pcre2_match failed");
        break;
      }
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      ++count;
      // After an empty match the next search starts one byte on, or it would find the same empty
      // match forever: an empty match at 5 gives offset 6.
      offset = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
  }
  pcre2_match_context_free(mc);
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  state.counters["matches"] = double(count);
}

void BM_Helper_AllMatches(benchmark::State& state) {
  const std::string& page = Page();
  size_t lines = 0;
  for (auto _ : state) {
    std::string all = MyRegex_AllMatches(page, kUrlPattern, false);
    // The helper returns its matches as text; each newline counts as one match.
    lines = size_t(std::count(all.begin(), all.end(), '\n'));
    benchmark::DoNotOptimize(all);
  }
  state.counters["matches"] = double(lines);
  // Throughput counts the page size once per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

void BM_Engine_Scan(benchmark::State& state) {
  // The lowered page is built before the timed loop and has the same size as Page(), so the byte
  // count uses Page().
  EngineAllMatches(state, kUrlPattern, LowerAscii(Page()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Page().size()));
}

void BM_StdRegex_Scan(benchmark::State& state) {
  const std::string text = LowerAscii(Page());
  // The ECMAScript grammar accepts \w inside brackets, so the pattern is used as it stands.
  const std::regex re(kUrlPattern, std::regex::ECMAScript);
  size_t count = 0;
  for (auto _ : state) {
    count = 0;
    // Each pass walks every non-overlapping match from the start of the text.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
      ++count;
    }
  }
  state.counters["matches"] = double(count);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Pcre2NoJit_Scan(benchmark::State& state) {
  Pcre2AllMatches(state, kUrlPattern, LowerAscii(Page()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Page().size()));
}

// A deterministic log of about 1 MB: "YYYY-MM-DD LEVEL message" lines, one
// in about twenty an ERROR, with digits all over the messages.
const std::string& Log() {
  // Built once, like the page, with its own fixed seed.
  static const std::string log = [] {
    std::string s;
    uint32_t seed = 4242;
    auto rnd = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    const char* levels[] = {"INFO ", "DEBUG", "WARN ", "TRACE"};
    char date[16];
    while (s.size() < 1000000) {
      // Month 1 to 12 and day 1 to 28, so every date is valid; the 16-byte buffer holds the 11
      // characters and the terminator.
      std::snprintf(date, sizeof date, "2026-%02u-%02u ", 1 + rnd(12), 1 + rnd(28));
      s += date;
      // On average one line in twenty gets ERROR; the other levels are padded to the same five
      // characters.
      s += rnd(20) == 0 ? "ERROR" : levels[rnd(4)];
      // Every message also carries a date and ERROR in its middle, which the line-anchored pattern
      // must not match.
      s += " worker " + std::to_string(rnd(16)) + ": checked " + std::to_string(rnd(100000)) +
           " links in " + std::to_string(rnd(5000)) + " ms, 2026-01-01 ERROR count " +
           std::to_string(rnd(100)) + "\n";
    }
    return s;
  }();
  return log;
}

// (?m) lets ^ match after every newline, so only a date at the start of a line followed by ERROR
// counts.
const char* const kLogPattern = "(?m)^\\d{4}-\\d\\d-\\d\\d ERROR";
// Nested and overlapping repetitions that fail only at the last character:
// the search backtracks through every way of splitting the run.
const char* const kNestedPlus = "^(a+)+$";
// Each a can close a group of one or extend it to two, so the number of splits grows like the
// Fibonacci numbers.
const char* const kOverlapAlt = "^(a|aa)+$";
const std::string& NestedSubject() {
  // 22 a's then b: a run of 22 splits into groups in 2^21, about 2.1 million, ways before $ fails
  // at b.
  static const std::string s = std::string(22, 'a') + "b";
  return s;
}
const std::string& OverlapSubject() {
  // 26 a's split into ones and twos in 196 418 ways.
  static const std::string s = std::string(26, 'a') + "b";
  return s;
}

void BM_Engine_LogErrors(benchmark::State& state) { EngineAllMatches(state, kLogPattern, Log()); }
void BM_Pcre2NoJit_LogErrors(benchmark::State& state) {
  Pcre2AllMatches(state, kLogPattern, Log());
}
void BM_Engine_NestedPlus(benchmark::State& state) {
  EngineAllMatches(state, kNestedPlus, NestedSubject());
}
void BM_Pcre2NoJit_NestedPlus(benchmark::State& state) {
  Pcre2AllMatches(state, kNestedPlus, NestedSubject());
}
void BM_Engine_OverlapAlt(benchmark::State& state) {
  EngineAllMatches(state, kOverlapAlt, OverlapSubject());
}
void BM_Pcre2NoJit_OverlapAlt(benchmark::State& state) {
  Pcre2AllMatches(state, kOverlapAlt, OverlapSubject());
}

// Compiling a pattern of many alternatives (a keyword list; too large for
// PCRE2 as built here); the search on a
// short text is only there because compiling happens inside it.
std::string Alternatives(int64_t n) {
  // n = 3 gives kw0x|kw1x|kw2x; the trailing x keeps any keyword from being a prefix of another,
  // as kw1x is not a prefix of kw10x.
  std::string p;
  for (int64_t k = 0; k < n; ++k) {
    if (k) p += '|';
    p += "kw" + std::to_string(k) + "x";
  }
  return p;
}

void BM_Engine_CompileAlternatives(benchmark::State& state) {
  // The pattern is built and converted once per size, outside the loop.
  const std::u16string pattern =
      QString::fromStdString(Alternatives(state.range(0))).toStdU16String();
  for (auto _ : state) {
    // A fresh object each pass, so compiling is part of every iteration.
    TRegExpr re;
    MyRegex_SetDefaultModifiers(re);
    re.SetPattern(pattern);
    benchmark::DoNotOptimize(re.Exec(u"no keyword here"));
  }
  // N for Complexity(), which fits the timings across the sizes.
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_Helper_AllMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdRegex_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre2NoJit_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_LogErrors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre2NoJit_LogErrors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_NestedPlus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre2NoJit_NestedPlus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_OverlapAlt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre2NoJit_OverlapAlt)->Unit(benchmark::kMillisecond);
// Sizes from 5 000 up to 80 000 keywords.
BENCHMARK(BM_Engine_CompileAlternatives)
    ->RangeMultiplier(4)
    ->Range(5000, 80000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// Hands benchratios::RunWithRatios four pairs of benchmark names, each pairing this engine with
// PCRE2 on the same input.
int main(int argc, char** argv) {
  return benchratios::RunWithRatios(argc, argv,
                                    {{"BM_Engine_Scan", "BM_Pcre2NoJit_Scan"},
                                     {"BM_Engine_LogErrors", "BM_Pcre2NoJit_LogErrors"},
                                     {"BM_Engine_NestedPlus", "BM_Pcre2NoJit_NestedPlus"},
                                     {"BM_Engine_OverlapAlt", "BM_Pcre2NoJit_OverlapAlt"}});
}
