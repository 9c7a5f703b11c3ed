#include "tracing/mysysinfo.h"

#include <sys/utsname.h>

#include <QLocale>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/myfolders.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceutils.h"
#include "tracing/myversion.h"

namespace {

std::atomic<double> SysInfoStartTime{0};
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

std::string DisplayModeText() {
  const int32_t w = DisplayWidth.load(), h = DisplayHeight.load(), d = DisplayDepth.load();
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

}  // namespace

void SysInfo_Start() {
  SysInfoStartTime.store(TraceNow());
  SetTraceSystemInfoFn(&GetSystemInfoText);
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
  const TSysInfoAddressSpace space = SysInfoAddressSpace(ReadSmallFile("/proc/self/maps"));
  std::string out;
  out += Label("Date/Time", SysInfoDateTimeText(now));
  out += Label("Application", FileNameOf(exe));
  out += Label("Commandline", SysInfoCommandLine(ProcessArguments(), exe));
  out += Label("Exe-Version", MyFileVersion());
  out += Label("Exe-Uptime", SysInfoUptimeText(SysInfoStartTime.load(), now));
  out += Label("Windows", GetWindowsVersionText());
  out += Label("System language", LanguageName());
  out += Label("Memory", SysInfoMemoryText(ReadSmallFile("/proc/meminfo")));
  out += Label("Alloc. memory", SysInfoSizeText(space.allocated));
  out += Label("Max free block", SysInfoSizeText(space.largestFree));
  out += Label("Processor", SysInfoProcessorText(ReadSmallFile("/proc/cpuinfo")));
  out += Label("Display mode", DisplayModeText());
  const std::string info = TraceTrim(SysInfoReportInfo());
  if (!info.empty()) out += info + kCrLf;
  return out;
}
