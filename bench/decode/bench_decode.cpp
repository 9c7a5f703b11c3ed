// Body decoding against the bare libraries: each bare loop inflates or decodes
// into a std::string grown by doubling, as a caller without our framing code
// would write it. The PeakRss runs decode bodies just under the 64 MiB cap and
// report the resident memory a decode adds at its peak (peak_MiB) beside the
// decoded size (out_MiB).
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "web/mybrotli.h"
#include "web/mygzipdecode.h"

namespace {

// Builds exactly `size` bytes of page-like markup from a fixed seed of 42, so each call with the
// same size gives the same text and every benchmark decodes identical input. Blocks are appended
// until the text reaches `size`; the final resize then cuts the last block, which may end mid-tag.
std::string MakeHtml(size_t size) {
  std::mt19937 rng(42);
  static const char* words[] = {"bookmark", "link", "check", "folder", "page", "the", "server",
                                "title",    "href", "news",  "and",    "of",   "for", "report"};
  std::string s = "<!DOCTYPE html><html><head><title>Body</title></head><body>\n";
  while (s.size() < size) {
    s += "<div class=\"item\" id=\"i" + std::to_string(rng() % 1000000) + "\"><p>";
    for (int w = 0; w < 20; ++w) {
      s += words[rng() % 14];
      s += ' ';
    }
    s += "<a href=\"https://example.org/" + std::to_string(rng() % 100000) +
         "\">more</a></p></div>\n";
  }
  s.resize(size);
  return s;
}

// `windowBits` picks zlib's framing: 31 (15 + 16) writes a gzip header and trailer, 15 a zlib
// wrapper, and -15 bare deflate with no header. The output is sized by deflateBound, so one
// Z_FINISH call can finish the stream; total_out then trims it to the bytes written.
std::string Deflate(const std::string& in, int windowBits) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, in.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::string BrotliEncode(const std::string& in) {
  // `size` goes in as the buffer's capacity, and BrotliEncoderCompress writes the compressed
  // length back into it, which the resize below uses.
  size_t size = BrotliEncoderMaxCompressedSize(in.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(6, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                        reinterpret_cast<const uint8_t*>(in.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// The same plain text in each encoded form; Run compares every decode against `plain`.
struct TBodies {
  std::string plain, gzip, raw, brotli;
};

// Builds each size's bodies on first request and keeps them for later benchmarks of that size, so
// encoding runs outside the timed loops. For example, `megabytes` 4 gives 4 << 20 = 4 194 304
// plain bytes. References stay valid because std::map does not move its nodes on insert.
const TBodies& Bodies(size_t megabytes) {
  static std::map<size_t, TBodies> cache;
  auto it = cache.find(megabytes);
  if (it == cache.end()) {
    TBodies b;
    b.plain = MakeHtml(megabytes << 20);
    b.gzip = Deflate(b.plain, 31);
    b.raw = Deflate(b.plain, -15);
    b.brotli = BrotliEncode(b.plain);
    it = cache.emplace(megabytes, std::move(b)).first;
  }
  return it->second;
}

// Starts the output at twice the body's size and doubles it whenever it fills, so a 100 KiB body
// grows 200, 400, 800 KiB and so on. Each pass resumes at `written`, so the space still free gives
// back the total written. The loop ends on any return other than Z_OK, including Z_STREAM_END at
// the stream's end.
std::string BareInflate(const std::string& body, int windowBits) {
  z_stream s{};
  inflateInit2(&s, windowBits);
  std::string out(body.size() * 2, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  s.avail_in = static_cast<uInt>(body.size());
  size_t written = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (written == out.size()) out.resize(out.size() * 2);
    s.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    s.avail_out = static_cast<uInt>(out.size() - written);
    rc = inflate(&s, Z_NO_FLUSH);
    written = out.size() - s.avail_out;
  }
  inflateEnd(&s);
  out.resize(written);
  return out;
}

// Uses the same doubling as BareInflate. Any result other than NEEDS_MORE_OUTPUT ends the loop:
// success, an error, or a need for more input.
std::string BareBrotli(const std::string& body) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out(body.size() * 2, '\0');
  size_t availIn = body.size();
  const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(body.data());
  size_t written = 0;
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    if (written == out.size()) out.resize(out.size() * 2);
    size_t availOut = out.size() - written;
    uint8_t* nextOut = reinterpret_cast<uint8_t*>(out.data() + written);
    r = BrotliDecoderDecompressStream(st, &availIn, &nextIn, &availOut, &nextOut, nullptr);
    written = out.size() - availOut;
  }
  BrotliDecoderDestroyInstance(st);
  out.resize(written);
  return out;
}

// Peak resident memory (VmHWM) is reset by writing 5 to clear_refs.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Returns the number after `key` on the first /proc/self/status line that starts with it, which is
// in kB. stoul skips the blank space and stops at " kB". Gives 0 when no line matches.
size_t StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t keyLen = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, keyLen, key) == 0) return std::stoul(line.substr(keyLen + 1));
  return 0;
}

// 63 MiB of page-like text that compresses well; plain is freed before any
// measurement, so only the compressed bodies are resident.
struct TNearCapBodies {
  // Only the size and CRC of the plain text are kept, which is enough to check a decode without
  // holding 63 MiB of plain text.
  size_t size = 0;
  uint32_t crc = 0;
  std::string raw, zlib, gzip, gzipLyingLow, gzipLyingHigh, brotli;
};

const TNearCapBodies& NearCap() {
  static const TNearCapBodies bodies = [] {
    TNearCapBodies b;
    std::string plain = MakeHtml(1 << 20);
    while (plain.size() < (size_t{63} << 20)) plain += plain.substr(0, 1 << 20);
    plain.resize(size_t{63} << 20);
    b.size = plain.size();
    b.crc = static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(plain.data()), plain.size()));
    b.raw = Deflate(plain, -15);
    b.zlib = Deflate(plain, 15);
    b.gzip = Deflate(plain, 31);
    // The trailer's size field claims a quarter of the data, or a little more than all of it.
    auto withSize = [&](uint32_t claimed) {
      std::string g = b.gzip;
      // The last 4 bytes of a gzip stream are its little-endian size field, written here low byte
      // first. At 63 MiB = 66 060 288 bytes, the low claim is 16 515 072 and the high claim is 66
      // 584 576.
      for (int k = 0; k < 4; ++k) g[g.size() - 4 + k] = static_cast<char>(claimed >> (8 * k));
      return g;
    };
    b.gzipLyingLow = withSize(static_cast<uint32_t>(plain.size() / 4));
    b.gzipLyingHigh = withSize(static_cast<uint32_t>(plain.size() + (512 << 10)));
    b.brotli = BrotliEncode(plain);
    return b;
  }();
  return bodies;
}

// Each iteration clears the high-water mark, reads the current resident size, decodes, then reads
// the new peak. It keeps the largest rise over the iterations. `decodes` says whether the output
// should match the plain text's size and CRC; the lying-size bodies pass false, so for them a
// match is what gets reported as an error.
template <typename F>
void RunPeak(benchmark::State& state, const std::string& body, bool decodes, F decode) {
  const TNearCapBodies& b = NearCap();
  double peakMiB = 0;
  size_t outSize = 0;
  for (auto _ : state) {
    ResetPeakRss();
    const size_t before = StatusKb("VmRSS:");
    std::string out = decode(body);
    const size_t peak = StatusKb("VmHWM:");
    // The min keeps the unsigned subtraction at 0 instead of wrapping if the peak reads below
    // `before`.
    peakMiB = std::max(peakMiB, static_cast<double>(peak - std::min(peak, before)) / 1024.0);
    outSize = out.size();
    const bool same = out.size() == b.size &&
                      static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(out.data()),
                                                    out.size())) == b.crc;
    if (same != decodes) state.SkipWithError("unexpected decoding result");
  }
  state.counters["peak_MiB"] = peakMiB;
  state.counters["out_MiB"] = static_cast<double>(outSize) / (1 << 20);
}

void BM_PeakRss_RawDeflate(benchmark::State& state) {
  RunPeak(state, NearCap().raw, true, [](const std::string& s) { return MyGzip_DecodeText(s); });
}
void BM_PeakRss_Zlib(benchmark::State& state) {
  RunPeak(state, NearCap().zlib, true, [](const std::string& s) { return MyGzip_DecodeText(s); });
}
void BM_PeakRss_Gzip(benchmark::State& state) {
  RunPeak(state, NearCap().gzip, true, [](const std::string& s) { return MyGzip_DecodeText(s); });
}
void BM_PeakRss_GzipSizeLiesLow(benchmark::State& state) {
  RunPeak(state, NearCap().gzipLyingLow, false,
          [](const std::string& s) { return MyGzip_DecodeText(s); });
}
void BM_PeakRss_GzipSizeLiesHigh(benchmark::State& state) {
  RunPeak(state, NearCap().gzipLyingHigh, false,
          [](const std::string& s) { return MyGzip_DecodeText(s); });
}
void BM_PeakRss_Brotli(benchmark::State& state) {
  RunPeak(state, NearCap().brotli, true,
          [](const std::string& s) { return MyBrotli_DecodeText(s); });
}

// Three iterations each, since every iteration decodes a body of about 63 MiB.
BENCHMARK(BM_PeakRss_RawDeflate)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakRss_Zlib)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakRss_Gzip)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakRss_GzipSizeLiesLow)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakRss_GzipSizeLiesHigh)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakRss_Brotli)->Iterations(3)->Unit(benchmark::kMillisecond);

// Only the last output is checked against the plain text. Bytes processed count plain bytes, so
// throughput is the same measure across encodings. `ratio` is the plain size over the encoded
// size.
template <typename F>
void Run(benchmark::State& state, const std::string& body, F decode) {
  const TBodies& b = Bodies(static_cast<size_t>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    out = decode(body);
    // Keeps the compiler from discarding a decode whose result is unused.
    benchmark::DoNotOptimize(out.data());
  }
  if (out != b.plain) state.SkipWithError("decoded body differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.plain.size()));
  state.counters["ratio"] = static_cast<double>(b.plain.size()) / static_cast<double>(body.size());
}

void BM_Gzip_Morvane(benchmark::State& state) {
  // Run calls Bodies again with the same size and gets this same cached entry back.
  Run(state, Bodies(state.range(0)).gzip,
      [](const std::string& s) { return MyGzip_DecodeText(s); });
}
void BM_Gzip_BareZlib(benchmark::State& state) {
  Run(state, Bodies(state.range(0)).gzip, [](const std::string& s) { return BareInflate(s, 31); });
}
void BM_RawDeflate_Morvane(benchmark::State& state) {
  Run(state, Bodies(state.range(0)).raw, [](const std::string& s) { return MyGzip_DecodeText(s); });
}
void BM_RawDeflate_BareZlib(benchmark::State& state) {
  Run(state, Bodies(state.range(0)).raw, [](const std::string& s) { return BareInflate(s, -15); });
}
void BM_Brotli_Morvane(benchmark::State& state) {
  Run(state, Bodies(state.range(0)).brotli,
      [](const std::string& s) { return MyBrotli_DecodeText(s); });
}
void BM_Brotli_BareLibbrotli(benchmark::State& state) {
  Run(state, Bodies(state.range(0)).brotli, [](const std::string& s) { return BareBrotli(s); });
}

// Each Arg is a plain size in MiB, read back through state.range(0).
BENCHMARK(BM_Gzip_Morvane)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gzip_BareZlib)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDeflate_Morvane)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDeflate_BareZlib)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Brotli_Morvane)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Brotli_BareLibbrotli)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
