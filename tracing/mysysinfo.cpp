#include "tracing/mysysinfo.h"

#include <sys/utsname.h>
#include <time.h>

#include <QLocale>
#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/myfolders.h"
#include "tracing/mysafetext.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceutils.h"
#include "tracing/myversion.h"

namespace {

std::atomic<double> SysInfoStartTime{0};
std::atomic<int64_t> SysInfoStartSeconds{0};
std::atomic<int32_t> WindowsBuildCache{-1};
std::atomic<int32_t> DisplayWidth{0};
std::atomic<int32_t> DisplayHeight{0};
std::atomic<int32_t> DisplayDepth{0};

std::mutex& ReportInfoLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::string& ReportInfoText() {
  static auto* text = new std::string;
  return *text;
}

const char kCrLf[] = "\r\n";

// A value kept for the crash handler, which reads it without a lock: a new
// value goes into the half not being read, then that half is made current.
// Its writers take turns (at the start, or under their own lock).
constexpr size_t kKeptMax = 8192;
struct KeptValue {
  char text[2][kKeptMax];
  size_t size[2];
  std::atomic<int> current{0};
  void Set(const std::string& value) {
    const int next = 1 - current.load(std::memory_order_relaxed);
    size[next] = std::min(value.size(), kKeptMax);
    std::memcpy(text[next], value.data(), size[next]);
    current.store(next, std::memory_order_release);
  }
  void Write(int fd, const char* key) const {
    const int now = current.load(std::memory_order_acquire);
    SafeWriteBlock(fd, key, text[now], size[now]);
  }
};
// The lines that do not change while the program runs, and the report's text.
KeptValue KeptApplication, KeptCommandLine, KeptVersion, KeptWindows, KeptLanguage, KeptProcessor,
    KeptReportInfo;
// Room for what the handler reads from /proc.
char MemInfoText[16384];
char MapsText[4 << 20];

// /proc files report a size of 0, so read to the end (at most 4 MiB).
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  char buf[4096];
  while (in && text.size() < (4u << 20)) {
    in.read(buf, sizeof buf);
    text.append(buf, static_cast<size_t>(in.gcount()));
  }
  return text;
}

// The value of "key<sep>value" lines (first match), trimmed.
std::string FieldOf(std::string_view text, std::string_view key, char sep) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const size_t at = line.find(sep);
    if (at != std::string_view::npos && TraceTrim(line.substr(0, at)) == key)
      return TraceTrim(line.substr(at + 1));
    start = end + 1;
  }
  return {};
}

std::string OsPrettyName() {
  std::string name = FieldOf(ReadSmallFile("/etc/os-release"), "PRETTY_NAME", '=');
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
      name.back() == name.front())
    name = name.substr(1, name.size() - 2);
  return name.empty() ? "Linux" : name;
}

std::string KernelRelease() {
  utsname u{};
  if (uname(&u) != 0) return {};
  return u.release;
}

std::string Label(const char* label, const std::string& value) {
  std::string line = label;
  line.resize(15, ' ');
  return line + ": " + value + kCrLf;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LanguageName() {
  try {
    const QLocale::Language language = QLocale::system().language();
    if (language == QLocale::AnyLanguage || language == QLocale::C) return {};
    return QLocale::languageToString(language).toStdString();
  } catch (...) {
    return {};
  }
}

std::string DisplayModeText(int32_t w, int32_t h, int32_t d) {
  if (w <= 0 || h <= 0) return {};
  return std::to_string(w) + "x" + std::to_string(h) + ", " + std::to_string(d) + "bit";
}

std::vector<std::string> ProcessArguments() {
  const std::string raw = ReadSmallFile("/proc/self/cmdline");
  std::vector<std::string> args;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw, start, end - start);
    start = end + 1;
  }
  return args;
}

bool IsUrlSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The values of the block's lines, in their order.
struct BlockValues {
  std::string dateTime, application, commandLine, exeVersion, uptime, windows, language, memory;
  TSysInfoAddressSpace space;
  std::string processor, displayMode, reportInfo;
};

std::string Block(const BlockValues& v) {
  std::string out;
  out += Label("Date/Time", v.dateTime);
  out += Label("Application", v.application);
  out += Label("Commandline", v.commandLine);
  out += Label("Exe-Version", v.exeVersion);
  out += Label("Exe-Uptime", v.uptime);
  out += Label("Windows", v.windows);
  out += Label("System language", v.language);
  out += Label("Memory", v.memory);
  out += Label("Alloc. memory", SysInfoSizeText(v.space.allocated));
  out += Label("Max free block", SysInfoSizeText(v.space.largestFree));
  out += Label("Processor", v.processor);
  out += Label("Display mode", v.displayMode);
  const std::string info = TraceTrim(v.reportInfo);
  if (!info.empty()) out += info + kCrLf;
  return out;
}

// The system's date-time (days) of a time in seconds since 1970; 0 for 0.
double LocalDays(int64_t seconds) {
  if (seconds == 0) return 0;
  const time_t t = static_cast<time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return TraceEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, local.tm_sec, 0);
}

const std::string& ValueOf(const std::map<std::string, std::string>& fields, const char* key) {
  static const std::string none;
  const auto it = fields.find(key);
  return it == fields.end() ? none : it->second;
}

int64_t NumberOf(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

void WriteNumbers(int fd, const char* key, std::initializer_list<int64_t> numbers) {
  char b[96];
  TSafeText t(b, sizeof b);
  for (const int64_t n : numbers) {
    if (t.Size() > 0) t.Add(" ");
    t.AddSignedDec(n);
  }
  SafeWriteBlock(fd, key, t.Data(), t.Size());
}

}  // namespace

void SysInfo_Start() {
  SysInfoStartTime.store(TraceNow());
  SysInfoStartSeconds.store(static_cast<int64_t>(time(nullptr)));
  SetTraceSystemInfoFn(&GetSystemInfoText);
  const std::string exe = MyPlatform_ExePath();
  KeptApplication.Set(FileNameOf(exe));
  KeptCommandLine.Set(SysInfoCommandLine(ProcessArguments(), exe));
  KeptVersion.Set(MyFileVersion());
  KeptWindows.Set(GetWindowsVersionText());
  KeptLanguage.Set(LanguageName());
  KeptProcessor.Set(SysInfoProcessorText(ReadSmallFile("/proc/cpuinfo")));
}

void SysInfo_WriteForCrash(int fd) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  WriteNumbers(fd, "sys-now", {static_cast<int64_t>(now.tv_sec)});
  WriteNumbers(fd, "sys-start", {SysInfoStartSeconds.load()});
  KeptApplication.Write(fd, "sys-app");
  KeptCommandLine.Write(fd, "sys-cmd");
  KeptVersion.Write(fd, "sys-version");
  KeptWindows.Write(fd, "sys-os");
  KeptLanguage.Write(fd, "sys-language");
  KeptProcessor.Write(fd, "sys-cpu");
  KeptReportInfo.Write(fd, "sys-report");
  WriteNumbers(fd, "sys-display", {DisplayWidth.load(), DisplayHeight.load(), DisplayDepth.load()});
  TSafeText memInfo(MemInfoText, sizeof MemInfoText);
  SafeReadFile("/proc/meminfo", memInfo);
  SafeWriteBlock(fd, "sys-meminfo", memInfo.Data(), memInfo.Size());
  TSafeText maps(MapsText, sizeof MapsText);
  SafeReadFile("/proc/self/maps", maps);
  SafeWriteBlock(fd, "sys-maps", maps.Data(), maps.Size());
}

bool SysInfoIsRecordKey(const std::string& key) { return key.rfind("sys-", 0) == 0; }

std::string SysInfoTextFromRecord(const std::map<std::string, std::string>& fields) {
  const double now = LocalDays(NumberOf(ValueOf(fields, "sys-now")));
  BlockValues v;
  v.dateTime = SysInfoDateTimeText(now);
  v.application = ValueOf(fields, "sys-app");
  v.commandLine = ValueOf(fields, "sys-cmd");
  v.exeVersion = ValueOf(fields, "sys-version");
  v.uptime = SysInfoUptimeText(LocalDays(NumberOf(ValueOf(fields, "sys-start"))), now);
  v.windows = ValueOf(fields, "sys-os");
  v.language = ValueOf(fields, "sys-language");
  v.memory = SysInfoMemoryText(ValueOf(fields, "sys-meminfo"));
  v.space = SysInfoAddressSpace(ValueOf(fields, "sys-maps"));
  v.processor = ValueOf(fields, "sys-cpu");
  int32_t display[3] = {0, 0, 0};
  std::sscanf(ValueOf(fields, "sys-display").c_str(), "%d %d %d", &display[0], &display[1],
              &display[2]);
  v.displayMode = DisplayModeText(display[0], display[1], display[2]);
  v.reportInfo = ValueOf(fields, "sys-report");
  return Block(v);
}

void SysInfoSetDisplayMode(int32_t width, int32_t height, int32_t depth) {
  DisplayWidth.store(width);
  DisplayHeight.store(height);
  DisplayDepth.store(depth);
}

std::string TraceStripUrlLogins(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t sep = text.find("://", i);
    if (sep == std::string_view::npos) break;
    // The scheme must be a run of scheme characters right before "://".
    size_t s = sep;
    while (s > i && IsUrlSchemeChar(text[s - 1])) --s;
    out.append(text.substr(i, sep + 3 - i));
    size_t authorityStart = sep + 3;
    size_t authorityEnd = text.find_first_of("/?#\\ \t\r\n\"'<>", authorityStart);
    if (authorityEnd == std::string_view::npos) authorityEnd = text.size();
    const std::string_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
    const size_t at = s < sep ? authority.rfind('@') : std::string_view::npos;
    if (at != std::string_view::npos) authorityStart += at + 1;
    i = authorityStart;
  }
  out.append(text.substr(i));
  return out;
}

void SysInfoSetReportInfo(const std::string& text) {
  std::string clean = TraceStripUrlLogins(text);
  std::lock_guard<std::mutex> hold(ReportInfoLock());
  KeptReportInfo.Set(clean);
  ReportInfoText() = std::move(clean);
}

std::string SysInfoReportInfo() {
  std::lock_guard<std::mutex> hold(ReportInfoLock());
  return ReportInfoText();
}

std::string SysInfoSizeText(uint64_t a) {
  if (a < 1024) return std::to_string(a) + " Bytes";
  uint64_t v = 0;
  const char* unit = nullptr;
  if (a < (1ull << 20)) {
    v = a * 100 / 1024;
    unit = " KB";
  } else if (a < (1ull << 30)) {
    v = (a / 1024) * 100 / 1024;
    unit = " MB";
  } else {
    v = (a / 1048576) * 100 / 1024;
    unit = " GB";
  }
  std::string digits = std::to_string(v);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  digits.insert(digits.size() - 2, ".");
  return digits + unit;
}

std::string SysInfoUptimeText(double startTime, double now) {
  if (startTime == 0) return "0ms";
  const int64_t s = std::llabs(std::llround((now - startTime) * 86400.0 * 1000.0)) / 1000;
  if (s <= 59) return std::to_string(s) + " seconds";
  if (s < 3600) return std::to_string(s / 60) + " minutes";
  return std::to_string(s / 3600) + " hours";
}

std::string SysInfoDateTimeText(double t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // TraceDateStamp gives "yyyymmddhhnnss"; the month name is ours, never the locale's.
  const std::string stamp = TraceDateStamp(t);
  if (stamp.size() != 14) return {};
  const int month = std::stoi(stamp.substr(4, 2));
  if (month < 1 || month > 12) return {};
  return stamp.substr(6, 2) + "-" + kMonths[month - 1] + "-" + stamp.substr(0, 4) + " " +
         stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
}

std::string SysInfoProcessorText(std::string_view cpuinfo) {
  std::string name;
  int count = 0;
  size_t start = 0;
  while (start < cpuinfo.size()) {
    size_t end = cpuinfo.find('\n', start);
    if (end == std::string_view::npos) end = cpuinfo.size();
    const std::string_view line = cpuinfo.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      const std::string key = TraceTrim(line.substr(0, colon));
      if (key == "processor") ++count;
      if (key == "model name" && name.empty()) name = TraceTrim(line.substr(colon + 1));
    }
    start = end + 1;
  }
  name = TraceTrim(TraceCollapseSpaces(name));
  if (name.empty()) return {};
  if (count > 16) count = 16;
  return count > 1 ? std::to_string(count) + "x " + name : name;
}

TSysInfoAddressSpace SysInfoAddressSpace(std::string_view maps) {
  TSysInfoAddressSpace out;
  uint64_t previousEnd = 0;
  size_t start = 0;
  while (start < maps.size()) {
    size_t end = maps.find('\n', start);
    if (end == std::string_view::npos) end = maps.size();
    const std::string line(maps.substr(start, end - start));
    start = end + 1;
    unsigned long long lo = 0, hi = 0, offset = 0, inode = 0;
    char perms[8] = {};
    char dev[32] = {};
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %31s %llu %n", &lo, &hi, perms, &offset, dev,
                    &inode, &pathAt) < 6)
      continue;
    const std::string path = pathAt > 0 && static_cast<size_t>(pathAt) <= line.size()
                                 ? TraceTrim(std::string_view(line).substr(pathAt))
                                 : std::string();
    // The kernel's fixed page above user space is no gap of ours.
    if (path == "[vsyscall]") continue;
    if (previousEnd != 0 && lo > previousEnd && lo - previousEnd > out.largestFree)
      out.largestFree = lo - previousEnd;
    previousEnd = hi;
    const bool usable = perms[0] == 'r' || perms[1] == 'w' || perms[2] == 'x';
    const bool anonymous =
        path.empty() || path == "[heap]" || path == "[stack]" || path.rfind("[anon", 0) == 0;
    if (usable && anonymous && hi > lo) out.allocated += hi - lo;
  }
  return out;
}

std::string SysInfoMemoryText(std::string_view meminfo) {
  auto kb = [&](std::string_view key) -> uint64_t {
    const std::string v = FieldOf(meminfo, key, ':');
    return static_cast<uint64_t>(TraceStrToInt(TraceDigitsOnly(v), 0));
  };
  const uint64_t available = kb("MemAvailable") * 1024, total = kb("MemTotal") * 1024;
  auto mib = [](uint64_t bytes) { return std::to_string((bytes + 524288) / 1048576); };
  return mib(available) + "/" + mib(total) + " MB (free/total)";
}

std::string SysInfoCommandLine(const std::vector<std::string>& args, const std::string& exePath) {
  std::string line;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    if (a.empty() || a.find_first_of(" \t\"") != std::string::npos) {
      line += '"';
      for (char c : a) {
        if (c == '"') line += '\\';
        line += c;
      }
      line += '"';
    } else {
      line += a;
    }
  }
  if (args.size() <= 1 && (args.empty() || args[0] == exePath)) return {};
  return TraceStripUrlLogins(line);
}

int32_t GetWindowsBuildNumber() {
  int32_t cached = WindowsBuildCache.load();
  if (cached >= 0) return cached;
  const std::string release = KernelRelease();
  int major = 0, minor = 0;
  if (std::sscanf(release.c_str(), "%d.%d", &major, &minor) < 1) major = minor = 0;
  cached = major * 1000 + minor;
  WindowsBuildCache.store(cached);
  return cached;
}

int32_t GetWindowsVersionNumber() { return 10; }

std::string GetWindowsVersionText() { return OsPrettyName() + " (" + KernelRelease() + ")"; }

std::string GetSystemInfoText() {
  const double now = TraceNow();
  const std::string exe = MyPlatform_ExePath();
  BlockValues v;
  v.dateTime = SysInfoDateTimeText(now);
  v.application = FileNameOf(exe);
  v.commandLine = SysInfoCommandLine(ProcessArguments(), exe);
  v.exeVersion = MyFileVersion();
  v.uptime = SysInfoUptimeText(SysInfoStartTime.load(), now);
  v.windows = GetWindowsVersionText();
  v.language = LanguageName();
  v.memory = SysInfoMemoryText(ReadSmallFile("/proc/meminfo"));
  v.space = SysInfoAddressSpace(ReadSmallFile("/proc/self/maps"));
  v.processor = SysInfoProcessorText(ReadSmallFile("/proc/cpuinfo"));
  v.displayMode = DisplayModeText(DisplayWidth.load(), DisplayHeight.load(), DisplayDepth.load());
  v.reportInfo = SysInfoReportInfo();
  return Block(v);
}
