/*
 * Helper routines for the tracing code. Date-times are counted as days since 1899-12-30 with the
 * time of day as the fraction, and are converted to and from civil dates by integer era
 * arithmetic. The string helpers trim, replace and cut by wildcard; the file helpers load and save
 * whole files through the platform's retrying file calls. The checksum helpers cover CRC-32,
 * base64 with a checksum prefix, XOR scrambling and bounded zlib inflation. The process part keeps
 * a copy of argv under a lock so RestartApplication can start the program again, directly or
 * through a restart helper beside it, marking the new copy with an environment variable that
 * TraceStartedByRestart reads once and removes.
 */
#include "tracing/mytraceutils.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/myascii.h"
#include "platform/myfileio.h"
#include "platform/myfileretry.h"
#include "platform/myfolders.h"
#include "platform/myprocess.h"
#include "platform/myzlib.h"
#include "tracing/mybase64.h"

namespace {

// Starts at 1, so the first TraceUniqueStamp ends in 2; after 999999 it wraps back to 1.
std::atomic<int32_t> TraceUniqueCounter{1};
// Null until SetTraceAssertHandler runs; until then TraceAssert does nothing.
std::atomic<TTraceAssertHandler> AssertHandler{nullptr};
// Put into the environment of a copy that RestartApplication starts.
constexpr const char* kRestartMark = "ZK_MORVANE_RESTARTED";
// The restart program that, where it is installed beside the program, takes
// over starting it again.
constexpr const char* kRestarter = "pelvo";

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day comes last. For 1970-01-01: y becomes 1969, era
  // 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // For negative years the era division rounds toward minus infinity, which keeps yoe within
  // 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: 0 gives 1970-01-01 and -1 gives 1969-12-31. The March-based month is
// turned back to a calendar month, and January or February move the year up by one.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr int64_t kDaysTo1970 = 25569;  // 1899-12-30 .. 1970-01-01
constexpr int64_t kMsPerDay = 86400000;

struct Fields {
  int year, month, day, hour, minute, second, ms;
};

// For example, 25569.5 is 1970-01-01 12:00. The value -1.25 is 1899-12-29 06:00: the fraction is
// read by its size even though the value is negative.
Fields Decode(double t) {
  // Whole days count as the date and the fraction's size as the time, for
  // dates before 1899 too, the way the system's date-time does it.
  double days = std::trunc(t);
  int64_t ms = std::llround(std::fabs(t - days) * kMsPerDay);
  // A fraction that rounds to a whole day carries into the day count, away from zero: 1.9999999999
  // becomes day 2 at 00:00:00.000.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += t < 0 ? -1 : 1;
  }
  Fields f{};
  CivilFromDays(static_cast<int64_t>(days) - kDaysTo1970, f.year, f.month, f.day);
  f.hour = static_cast<int>(ms / 3600000);
  f.minute = static_cast<int>(ms / 60000 % 60);
  f.second = static_cast<int>(ms / 1000 % 60);
  f.ms = static_cast<int>(ms % 1000);
  return f;
}

// Zero-pads to the given width and drops any minus sign, so -5 at width 2 gives "05".
std::string Digits(int64_t v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

// The difference is taken as an absolute value, so a time in the future counts like one in the
// past.
int64_t MsBetweenNow(double t) { return std::llabs(std::llround((TraceNow() - t) * kMsPerDay)); }

std::mutex& CommandLineLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::vector<std::string>& CommandLine() {
  static auto* args = new std::vector<std::string>;
  return *args;
}

}  // namespace

double TraceEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                           int millisecond) {
  const int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kDaysTo1970;
  const double frac = ((hour * 60.0 + minute) * 60.0 + second + millisecond / 1000.0) / 86400.0;
  // For negative days the fraction is subtracted, so that Decode, which reads its size, gets the
  // time back: 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
  return days >= 0 ? days + frac : days - frac;
}

double TraceNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  // The milliseconds come from the same time point as the seconds, so they belong to that second.
  const int ms =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  return TraceEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, local.tm_sec, ms < 0 ? 0 : ms);
}

// Every byte up to and including the space counts as blank, so CR, LF and TAB are trimmed too.
std::string TraceTrim(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string TraceDigitsOnly(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

// Collects every digit wherever it stands and negates only when the trimmed text starts with '-'.
// So " -12" gives -12, "1-2" gives 12 and "abc" gives the default; values past uint64 wrap modulo
// 2^64.
int64_t TraceStrToInt(std::string_view s, int64_t defaultValue) {
  const std::string digits = TraceDigitsOnly(s);
  if (digits.empty()) return defaultValue;
  // Unsigned arithmetic wraps where a signed one would be undefined.
  uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
  const std::string trimmed = TraceTrim(s);
  if (!trimmed.empty() && trimmed[0] == '-') v = 0 - v;
  return static_cast<int64_t>(v);
}

std::string TraceIncludeBackslash(std::string_view path) {
  std::string out(path);
  // An empty path becomes "/".
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string TraceCollapseSpaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // Only runs of plain spaces shrink to one; tabs are kept as they are.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string TraceRemoveChar(std::string_view s, char c) {
  std::string out;
  out.reserve(s.size());
  for (char x : s) {
    if (x != c) out += x;
  }
  return out;
}

// Scans left to right without overlaps, and replaced text is not scanned again. An empty oldText
// leaves s unchanged.
std::string TraceReplaceAll(std::string_view s, std::string_view oldText,
                            std::string_view newText) {
  if (oldText.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (i + oldText.size() <= s.size() && MyAscii_SameText(s.substr(i, oldText.size()), oldText)) {
      out += newText;
      i += oldText.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

// The count does not overlap: "aa" occurs once in "aaa".
int32_t TraceCountOf(std::string_view text, std::string_view sub) {
  if (sub.empty()) return 0;
  int32_t n = 0;
  for (size_t p = text.find(sub); p != std::string_view::npos; p = text.find(sub, p + sub.size()))
    ++n;
  return n;
}

// Empty unless the pattern holds exactly one '*'.
std::string TraceWildcardExtract(std::string_view text, std::string_view pattern) {
  const size_t star = pattern.find('*');
  if (star == std::string_view::npos || pattern.find('*', star + 1) != std::string_view::npos)
    return {};
  const std::string_view prefix = pattern.substr(0, star);
  const std::string_view suffix = pattern.substr(star + 1);
  // For example, "*]" on "ab]c]" gives "ab]".
  if (prefix.empty()) {
    // No prefix: the text from its start through the first suffix.
    const size_t s = text.find(suffix);
    if (s == std::string_view::npos) return {};
    return std::string(text.substr(0, s + suffix.size()));
  }
  if (suffix.empty()) {
    // With no suffix the result runs from the last prefix to the end: "[x*" on "[x1[x2" gives
    // "[x2".
    const size_t p = text.rfind(prefix);
    if (p == std::string_view::npos) return {};
    return std::string(text.substr(p));
  }
  const size_t first = text.find(prefix);
  if (first == std::string_view::npos) return {};
  const size_t s = text.find(suffix, first + prefix.size());
  if (s == std::string_view::npos) return {};
  // The last prefix that begins before that suffix: "[x" in "[x[x1]" starts at the second.
  size_t p = first;
  for (size_t q = text.find(prefix, first + 1); q != std::string_view::npos && q < s;
       q = text.find(prefix, q + 1))
    p = q;
  return std::string(text.substr(p, s + suffix.size() - p));
}

std::string TraceDateStamp(double t) {
  if (t == 0) return {};
  const Fields f = Decode(t);
  return Digits(f.year, 4) + Digits(f.month, 2) + Digits(f.day, 2) + Digits(f.hour, 2) +
         Digits(f.minute, 2) + Digits(f.second, 2);
}

int64_t TraceMinutesSince(double t) { return MsBetweenNow(t) / 1000 / 60; }

int64_t TraceDaysSince(double t) { return MsBetweenNow(t) / kMsPerDay; }

// The compare-exchange loop gives each caller its own counter value even when threads call at the
// same time. The counter is not padded, so stamps vary in length.
std::string TraceUniqueStamp() {
  int32_t cur = TraceUniqueCounter.load();
  int32_t next;
  do {
    next = cur >= 999999 ? 1 : cur + 1;
  } while (!TraceUniqueCounter.compare_exchange_weak(cur, next));
  const Fields f = Decode(TraceNow());
  return Digits(f.year, 4) + Digits(f.month, 2) + Digits(f.day, 2) + Digits(f.hour, 2) +
         Digits(f.minute, 2) + Digits(f.second, 2) + Digits(f.ms, 3) + std::to_string(next);
}

std::string TraceTempFolder() {
  const std::string dir = MyPlatform_PrivateTempFolder();
  if (dir.empty()) return {};
  return TraceIncludeBackslash(dir);
}

// Lines are split on LF only; a trailing CR goes with the trim, and a line with no '=' or starting
// with '=' is skipped.
std::string TraceIniRead(const std::string& file, std::string_view key) {
  std::string text;
  if (!TraceLoadText(file, text)) return {};
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    if (MyAscii_SameText(TraceTrim(line.substr(0, eq)), key)) return TraceTrim(line.substr(eq + 1));
  }
  return {};
}

bool TraceLoadBytes(const std::string& file, std::string& data) {
  data.clear();
  // Checked first, so a missing file answers false without the retry waits.
  if (!MyPlatform_FileExists(file)) return false;
  return MyPlatform_LoadFileRetrying(file, data);
}

bool TraceLoadText(const std::string& file, std::string& text) {
  return TraceLoadBytes(file, text);
}

bool TraceSaveText(const std::string& file, std::string_view text) {
  try {
    // The catch turns an exception from copying the text or from the save itself into false.
    return MyPlatform_SaveFileRetrying(file, std::string(text));
  } catch (...) {
    return false;
  }
}

uint32_t TraceCrc32(std::string_view s) {
  return MyZlib_Crc32(0, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string TraceCrc32Text(std::string_view s) {
  if (s.empty()) return {};
  return std::to_string(TraceCrc32(s));
}

std::string TraceEncodeWithCheckSum(std::string_view s) {
  std::string plain = TraceCrc32Text(s);
  plain += ':';
  plain += s;
  return TraceBase64Encode(plain);
}

// Splits at the first colon, which the decimal checksum never contains, so the body may hold
// colons. An encoded empty text has an empty checksum and decodes to "", the same as a failure.
std::string TraceDecodeWithCheckSum(std::string_view b) {
  const std::string plain = TraceBase64Decode(b);
  const size_t colon = plain.find(':');
  if (colon == std::string::npos) return {};
  std::string body = plain.substr(colon + 1);
  if (plain.compare(0, colon, TraceCrc32Text(body)) != 0) return {};
  return body;
}

std::string TraceScramble(std::string_view s, std::string_view key) {
  std::string out(s);
  if (key.empty()) return out;
  // Byte i is XORed with key byte i mod the key length.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
  return out;
}

std::string TraceInflate(std::string_view s) {
  // A damaged or hostile stream must not fill the memory.
  constexpr size_t kMaxOut = size_t{512} << 20;
  std::string out;
  try {
    if (MyZlib_Uncompress(s, out, kMaxOut)) return out;
  } catch (...) {
    // Out of memory: answered as a failed decompression.
  }
  return {};
}

std::string TraceCutField(std::string& s) {
  // The separator is removed together with the field. With no separator, the whole rest is
  // returned and s is left empty.
  const size_t p = s.find_first_of("\t\n\r");
  if (p == std::string::npos) {
    std::string field = std::move(s);
    s.clear();
    return field;
  }
  std::string field = s.substr(0, p);
  s.erase(0, p + 1);
  return field;
}

int32_t TraceIconSizeForDpi(int32_t size, int32_t dpi) {
  static constexpr int32_t kSteps[] = {12, 16, 24, 32, 48, 64};
  int idx = -1;
  // Only the first four steps can match the input, so idx + 2 stays within the six entries. For
  // example, 24 gives 48 at 192 dpi and 32 at 144 dpi.
  for (int i = 0; i < 4; ++i) {
    if (kSteps[i] == size) idx = i;
  }
  if (idx < 0) return size;
  if (dpi >= 192) return kSteps[idx + 2];
  if (dpi >= 144) return kSteps[idx + 1];
  return size;
}

void SetTraceAssertHandler(TTraceAssertHandler handler) { AssertHandler.store(handler); }

void TraceAssert(bool condition, const std::string& text) {
  if (condition) return;
  if (TTraceAssertHandler h = AssertHandler.load()) h(text);
}

void TraceSetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // Stops at the first null entry even if argc is larger. The vector is built before locking, so
  // the lock is held only for the assignment.
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
    args.emplace_back(argv[i]);
  std::lock_guard<std::mutex> hold(CommandLineLock());
  CommandLine() = std::move(args);
}

bool TraceShellRun(const std::string& file, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv) {
  try {
    const size_t slash = file.rfind('/');
    // The program's folder becomes the working folder: "/usr/bin/x" gives "/usr/bin", "/x" gives
    // "/", and a bare name gives an empty folder.
    const std::string folder =
        slash == std::string::npos ? std::string() : (slash == 0 ? "/" : file.substr(0, slash));
    return MyPlatform_StartDetached(file, args, folder, nullptr, extraEnv);
  } catch (...) {
    return false;
  }
}

void TerminateApplication() { MyPlatform_TerminateNow(); }

bool TraceStartedByRestart() {
  // The static initializer runs once, thread-safely; later calls return the stored answer even
  // though the variable is gone from the environment.
  static const bool restarted = [] {
    const bool marked = std::getenv(kRestartMark) != nullptr;
    unsetenv(kRestartMark);
    return marked;
  }();
  return restarted;
}

std::vector<std::string> TraceRestartArguments(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  // argv[0] is skipped. Any argument with '=' after its first character, or holding a blank, tab
  // or double quote, makes the whole result empty; "=x" counts as plain.
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    // The command line as the system writes it puts these in double quotes,
    // and quoted parameters are not passed on.
    const size_t eq = a.find('=');
    const bool keyValue = eq != std::string::npos && eq > 0;
    if (keyValue || a.find_first_of(" \t\"") != std::string::npos) return {};
    out.push_back(a);
  }
  return out;
}

void RestartApplication() {
  try {
    std::vector<std::string> argv;
    {
      std::lock_guard<std::mutex> hold(CommandLineLock());
      // Copied under the lock and then used outside it.
      argv = CommandLine();
    }
    const std::string exe = MyPlatform_ExePath();
    const std::vector<std::string> args = TraceRestartArguments(argv);
    const std::vector<std::string> mark = {std::string(kRestartMark) + "=1"};
    const size_t slash = exe.rfind('/');
    // The helper's path is the program's folder plus the helper's name; when the path has no
    // slash, no helper is tried.
    const std::string restarter =
        slash == std::string::npos ? std::string() : exe.substr(0, slash + 1) + kRestarter;
    // The process ends either way; a restart that fails only leaves it ended.
    if (!restarter.empty() && MyPlatform_IsExecutableFile(restarter)) {
      // The quotes belong to the arguments: the restarter reads its command
      // line as one text.
      std::vector<std::string> restarterArgs = {"/restart", "/exe=\"" + exe + "\""};
      // The arguments are joined by single blanks inside one quoted /param value.
      if (!args.empty()) {
        std::string params;
        for (const std::string& a : args) params += (params.empty() ? "" : " ") + a;
        restarterArgs.push_back("/param=\"" + params + "\"");
      }
      (void)TraceShellRun(restarter, restarterArgs, mark);
    } else if (!exe.empty()) {
      (void)TraceShellRun(exe, args, mark);
    }
  } catch (...) {
  }
  // Reached after either start attempt or after an exception, so the process always ends here.
  TerminateApplication();
}
