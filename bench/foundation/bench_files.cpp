// Whole-file text loads and saves of about 20 MB in each encoding the loader
// recognises, and TMyIniFile reading 10,000 keys and writing from 5,000 to
// 160,000; beside them their floors: a plain read(2) of the same file, Qt's
// own UTF-16 decoder, and QSettings writing the same keys. The ratio table
// ends with each ini write beside the one of a quarter of its keys: as the
// ratio of their medians and, by round, from the two written in turn.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <memory>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchdir.h"
#include "bench/ratios.h"
#include "foundation/myfiles.h"
#include "foundation/myinifiles.h"

namespace {

using benchdir::BenchDir;

constexpr size_t kTargetBytes = 20u * 1024u * 1024u;

// One line of mixed text: ASCII with some Latin-1 and CJK letters.
const std::u32string kLine =
    U"https://example.org/path?q=1 \u00e4\u00f6\u00fc \u4e2d\u6587 bookmark title\r\n";

std::string EncodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string EncodeWide(const std::u32string& text, int width, bool bigEndian) {
  std::string out;
  for (char32_t c : text) {
    for (int i = 0; i < width; ++i) {
      const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
      out += static_cast<char>((c >> shift) & 0xFF);
    }
  }
  return out;
}

std::string EncodeLatin1(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) out += static_cast<char>(c < 0x100 ? c : '?');
  return out;
}

enum Encoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be, kAnsi, kAscii };

// About 20 MB of file in the given encoding, mark included.
std::string FileBytes(Encoding e) {
  std::string mark;
  std::string line;
  switch (e) {
    case kUtf8:
      line = EncodeUtf8(kLine);
      break;
    case kUtf8Bom:
      mark = "\xEF\xBB\xBF";
      line = EncodeUtf8(kLine);
      break;
    case kUtf16Le:
      mark = "\xFF\xFE";
      line = EncodeWide(kLine, 2, false);
      break;
    case kUtf16Be:
      mark = "\xFE\xFF";
      line = EncodeWide(kLine, 2, true);
      break;
    case kUtf32Le:
      mark = std::string("\xFF\xFE\0\0", 4);
      line = EncodeWide(kLine, 4, false);
      break;
    case kUtf32Be:
      mark = std::string("\0\0\xFE\xFF", 4);
      line = EncodeWide(kLine, 4, true);
      break;
    case kAnsi:
      line = EncodeLatin1(kLine);
      break;
    case kAscii:
      line = "https://example.org/path?q=1 bookmark title\r\n";
      break;
  }
  std::string out = mark;
  out.reserve(kTargetBytes + line.size());
  while (out.size() < kTargetBytes) out += line;
  return out;
}

// A test file of one encoding in a folder of its own, for the loads below.
// Written and synced once per run: a file written again for each round
// leaves the kernel writing it back while the next rounds are measured.
struct TLoadFile {
  explicit TLoadFile(Encoding encoding) : path(dir.File("load.txt")), bytes(FileBytes(encoding)) {
    std::ofstream(path, std::ios::binary) << bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }
  BenchDir dir;
  std::string path;
  std::string bytes;
};

const TLoadFile& LoadFile(Encoding encoding) {
  static std::unique_ptr<TLoadFile> files[kAscii + 1];
  if (!files[encoding]) files[encoding] = std::make_unique<TLoadFile>(encoding);
  return *files[encoding];
}

void CountBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_LoadText(benchmark::State& state) {
  const TLoadFile& file = LoadFile(static_cast<Encoding>(state.range(0)));
  const std::string& path = file.path;
  for (auto _ : state) {
    // A string of its own each time, as a caller has and as the floor does.
    std::string out;
    if (!MyFile_LoadText(path, out)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(out.data());
  }
  CountBytes(state, file.bytes.size());
  state.counters["file_MB"] = static_cast<double>(file.bytes.size()) / 1e6;
}

// The raw bytes only, for comparison with the decoding loads above.
void BM_LoadString(benchmark::State& state) {
  const TLoadFile& file = LoadFile(kUtf8);
  const std::string& path = file.path;
  for (auto _ : state) {
    std::string out;
    if (!MyFile_LoadString(path, out)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(out.data());
  }
  CountBytes(state, file.bytes.size());
}

// The floor of every load: the file's bytes by read(2) into memory that is
// not cleared first.
bool PlainRead(const std::string& path, std::unique_ptr<char[]>& buf, size_t& size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  size = static_cast<size_t>(st.st_size);
  buf.reset(new char[size]);
  size_t got = 0;
  while (got < size) {
    const ssize_t r = read(fd, buf.get() + got, size - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  return got == size;
}

void BM_PlainRead(benchmark::State& state) {
  const TLoadFile& file = LoadFile(static_cast<Encoding>(state.range(0)));
  const std::string& path = file.path;
  for (auto _ : state) {
    std::unique_ptr<char[]> buf;
    size_t size = 0;
    if (!PlainRead(path, buf, size)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buf.get());
  }
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The load and the plain read in turn, round by round, and the median of
// the rounds' ratios: a machine that slows down for a while (a shared host)
// slows both sides of a round alike, where it moves two separate medians
// apart.
void BM_LoadTextPerRound(benchmark::State& state) {
  const TLoadFile& file = LoadFile(static_cast<Encoding>(state.range(0)));
  std::vector<double> ratios;
  for (auto _ : state) {
    const double start = ThreadCpuMs();
    {
      std::string out;
      if (!MyFile_LoadText(file.path, out)) state.SkipWithError("load failed");
      benchmark::DoNotOptimize(out.data());
    }
    const double loaded = ThreadCpuMs();
    {
      std::unique_ptr<char[]> buf;
      size_t size = 0;
      if (!PlainRead(file.path, buf, size)) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(buf.get());
    }
    const double read = ThreadCpuMs();
    if (read > loaded) ratios.push_back((loaded - start) / (read - loaded));
  }
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
}

// Qt's way to the same UTF-8 text of a UTF-16 file: decode, then encode.
void BM_QtUtf16(benchmark::State& state) {
  const TLoadFile& file = LoadFile(kUtf16Le);
  const std::string& path = file.path;
  for (auto _ : state) {
    std::unique_ptr<char[]> buf;
    size_t size = 0;
    if (!PlainRead(path, buf, size)) state.SkipWithError("read failed");
    QStringDecoder decode(QStringDecoder::Utf16, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decode(QByteArrayView(buf.get(), static_cast<qsizetype>(size)));
    buf.reset();
    const QByteArray utf8 = text.toUtf8();
    benchmark::DoNotOptimize(utf8.data());
  }
}

void BM_SaveText(benchmark::State& state) {
  BenchDir dir;
  const std::string path = dir.File("save.txt");
  const std::string text = FileBytes(kUtf8);
  const bool bom = state.range(0) != 0;
  for (auto _ : state) {
    if (!MyFile_SaveText(path, text, bom)) state.SkipWithError("save failed");
  }
  CountBytes(state, text.size());
}

// `keys` keys written round `sections` sections into a new file, and saved.
bool WriteIniOnce(const std::string& path, int keys, int sections) {
  TMyIniFile ini(path);
  for (int i = 0; i < keys; ++i) {
    ini.WriteString("Section" + std::to_string(i % sections), "Key" + std::to_string(i),
                    "value " + std::to_string(i));
  }
  return ini.UpdateFile();
}

void WriteIni(benchmark::State& state, int keys, int sections) {
  BenchDir dir;
  const std::string path = dir.File("bench.ini");
  for (auto _ : state) {
    if (!WriteIniOnce(path, keys, sections)) state.SkipWithError("save failed");
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
  }
}

// 10,000 keys spread over range(0) sections.
void BM_IniWrite10000(benchmark::State& state) {
  WriteIni(state, 10000, static_cast<int>(state.range(0)));
}

// range(0) keys in 10 sections.
void BM_IniWrite(benchmark::State& state) { WriteIni(state, static_cast<int>(state.range(0)), 10); }

// The write of range(0) keys and the one of a quarter of them in turn, round
// by round (which goes first alternates), and the median of the rounds'
// ratios, as BM_LoadTextPerRound gives it for the loads.
void BM_IniWriteGrowthPerRound(benchmark::State& state) {
  BenchDir dir;
  const std::string path = dir.File("bench.ini");
  const int keys = static_cast<int>(state.range(0));
  std::vector<double> ratios;
  bool largeFirst = true;
  for (auto _ : state) {
    double ms[2] = {0, 0};  // the large write, the quarter
    for (const int side : {largeFirst ? 0 : 1, largeFirst ? 1 : 0}) {
      const double start = ThreadCpuMs();
      if (!WriteIniOnce(path, side == 0 ? keys : keys / 4, 10)) state.SkipWithError("save failed");
      ms[side] = ThreadCpuMs() - start;
      std::remove(path.c_str());
    }
    largeFirst = !largeFirst;
    if (ms[1] > 0) ratios.push_back(ms[0] / ms[1]);
  }
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
}

void BM_QSettingsWrite(benchmark::State& state) {
  BenchDir dir;
  const QString path = QString::fromStdString(dir.File("qsettings.ini"));
  const int keys = static_cast<int>(state.range(0));
  for (auto _ : state) {
    {
      QSettings ini(path, QSettings::IniFormat);
      for (int i = 0; i < keys; ++i) {
        ini.setValue(QString("Section%1/Key%2").arg(i % 10).arg(i), QString("value %1").arg(i));
      }
      ini.sync();
      if (ini.status() != QSettings::NoError) state.SkipWithError("save failed");
    }
    state.PauseTiming();
    QFile::remove(path);
    state.ResumeTiming();
  }
}

void BM_IniRead10000(benchmark::State& state) {
  BenchDir dir;
  const std::string path = dir.File("bench.ini");
  const int sections = static_cast<int>(state.range(0));
  {
    TMyIniFile ini(path);
    for (int i = 0; i < 10000; ++i) {
      ini.WriteString("Section" + std::to_string(i % sections), "Key" + std::to_string(i),
                      "value " + std::to_string(i));
    }
  }
  for (auto _ : state) {
    TMyIniFile ini(path);
    int64_t found = 0;
    for (int i = 0; i < 10000; ++i) {
      found +=
          !ini.ReadString("Section" + std::to_string(i % sections), "Key" + std::to_string(i), "")
               .empty();
    }
    if (found != 10000) state.SkipWithError("keys missing");
  }
}

constexpr Encoding kEncodings[] = {kUtf8,    kUtf8Bom, kUtf16Le, kUtf16Be,
                                   kUtf32Le, kUtf32Be, kAnsi,    kAscii};

// Each load and its floor, once per encoding.
void EveryEncoding(benchmark::internal::Benchmark* b) {
  b->ArgName("enc")->Unit(benchmark::kMillisecond);
  for (const Encoding e : kEncodings) b->Arg(e);
}

// The ini writes, ours and QSettings's, at each number of keys.
constexpr int kIniSizes[] = {5000, 10000, 20000, 40000, 80000, 160000};

void EveryIniSize(benchmark::internal::Benchmark* b) {
  b->ArgName("keys")->Unit(benchmark::kMillisecond);
  for (const int keys : kIniSizes) b->Arg(keys);
}

// The sizes whose quarter is measured too.
bool HasQuarter(int keys) {
  return keys % 4 == 0 && std::count(std::begin(kIniSizes), std::end(kIniSizes), keys / 4) > 0;
}

void EveryQuarteredIniSize(benchmark::internal::Benchmark* b) {
  b->ArgName("keys")->Unit(benchmark::kMillisecond);
  for (const int keys : kIniSizes)
    if (HasQuarter(keys)) b->Arg(keys);
}

}  // namespace

BENCHMARK(BM_LoadText)->Apply(EveryEncoding);
BENCHMARK(BM_PlainRead)->Apply(EveryEncoding);
BENCHMARK(BM_LoadTextPerRound)->Apply(EveryEncoding)->MinTime(1.0);
BENCHMARK(BM_QtUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveText)->ArgName("bom")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniWrite10000)->ArgName("sections")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniRead10000)->ArgName("sections")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniWrite)->Apply(EveryIniSize);
BENCHMARK(BM_QSettingsWrite)->Apply(EveryIniSize);
BENCHMARK(BM_IniWriteGrowthPerRound)->Apply(EveryQuarteredIniSize);

int main(int argc, char** argv) {
  // The allocator stays as the program has it: what a load costs in fresh
  // pages and trimming is part of what the program pays.
  std::vector<benchratios::TRatioPair> pairs;
  for (const Encoding e : kEncodings) {
    const std::string arg = "/enc:" + std::to_string(e);
    pairs.emplace_back("BM_LoadText" + arg, "BM_PlainRead" + arg);
  }
  pairs.emplace_back("BM_LoadText/enc:" + std::to_string(kUtf16Le), "BM_QtUtf16");
  pairs.emplace_back("BM_LoadString", "BM_PlainRead/enc:" + std::to_string(kUtf8));
  const auto iniWrite = [](int keys) { return "BM_IniWrite/keys:" + std::to_string(keys); };
  for (const int keys : kIniSizes)
    pairs.emplace_back(iniWrite(keys), "BM_QSettingsWrite/keys:" + std::to_string(keys));
  // How the writes grow: each size beside the one a quarter of it, also
  // within each round.
  for (const int keys : kIniSizes)
    if (HasQuarter(keys))
      pairs.emplace_back(iniWrite(keys), iniWrite(keys / 4),
                         "BM_IniWriteGrowthPerRound/keys:" + std::to_string(keys));
  return benchratios::RunWithRatios(argc, argv, pairs);
}
