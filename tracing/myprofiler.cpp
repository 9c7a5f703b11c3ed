/*
 * Measures elapsed time with the monotonic clock and turns per-timer statistics into report lines.
 * Ticks are nanoseconds counted from a start fixed by the first InitProfilerClock call; a
 * TProfilerTimer accumulates hit count, first, last, minimum, maximum and total, and converts
 * ticks into its unit only when formatting through ProfilerFormatFloat. TProfiler owns its timers
 * and keeps a name index rebuilt on every add or rename; its destructor may send the report to a
 * sink or to standard error. Profiler_Start and Profiler_Stop manage one global profiler.
 */
#include "tracing/myprofiler.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>

namespace {

// -1 marks an unset start; 0 would be a valid clock reading.
std::atomic<int64_t> ClockStart{-1};
TProfiler* Global = nullptr;

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const char* UnitName(uint8_t unit) {
  static const char* const kNames[] = {"ns", "us", "ms", "s", "m", "h"};
  // Out-of-range units print as "ms", matching UnitFactor's default of 1e3.
  return unit < 6 ? kNames[unit] : "ms";
}

// Multiplies seconds into the unit: 90 s with the minute factor gives 1.5.
double UnitFactor(uint8_t unit) {
  switch (unit) {
    case ptuNs:
      return 1e9;
    case ptuUs:
      return 1e6;
    case ptuS:
      return 1;
    case ptuM:
      return 1.0 / 60;
    case ptuH:
      return 1.0 / 3600;
    default:
      return 1e3;
  }
}

}  // namespace

void InitProfilerClock() {
  int64_t expected = -1;
  // Only the first exchange succeeds, so racing threads all agree on one start.
  ClockStart.compare_exchange_strong(expected, MonotonicNs());
}

// Ticks are nanoseconds, matching MonotonicNs.
double ProfilerSecondsPerTick() { return 1e-9; }

int64_t ProfilerTicks() {
  InitProfilerClock();
  return MonotonicNs() - ClockStart.load();
}

// Example: format "#,##0.00#" gives minInt 1, minFrac 2, maxFrac 3 and grouping; -1234.5678 rounds
// to 1234568, splits into "1234" and "568", and returns "-1,234.568".
std::string ProfilerFormatFloat(const std::string& format, double value) {
  const size_t dot = format.find('.');
  const std::string intPart = format.substr(0, dot);
  const std::string fracPart = dot == std::string::npos ? std::string() : format.substr(dot + 1);
  int minInt = 0;
  for (char c : intPart) minInt += c == '0';
  int minFrac = 0, maxFrac = 0;
  for (char c : fracPart) {
    if (c == '0') minFrac = ++maxFrac;
    if (c == '#') ++maxFrac;
  }
  const bool grouping = intPart.find(',') != std::string::npos;
  const bool negative = value < 0;
  const double scale = std::pow(10.0, maxFrac);
  const double rounded = std::round(std::fabs(value) * scale);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", rounded);
  std::string digits = buf;
  // Pads so at least one whole digit remains: 0.05 with three decimals is "50", padded to "0050".
  if (static_cast<int>(digits.size()) <= maxFrac)
    digits.insert(0, static_cast<size_t>(maxFrac + 1 - static_cast<int>(digits.size())), '0');
  std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(maxFrac));
  std::string frac = digits.substr(digits.size() - static_cast<size_t>(maxFrac));
  while (static_cast<int>(frac.size()) > minFrac && !frac.empty() && frac.back() == '0')
    frac.pop_back();
  while (whole.size() > 1 && whole[0] == '0' && static_cast<int>(whole.size()) > minInt)
    whole.erase(0, 1);
  // With no '0' before the dot a zero whole part is dropped, so "#.##" formats 0.5 as ".5".
  if (whole == "0" && minInt == 0) whole.clear();
  if (static_cast<int>(whole.size()) < minInt)
    whole.insert(0, static_cast<size_t>(minInt) - whole.size(), '0');
  if (grouping) {
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
      whole.insert(static_cast<size_t>(i), ",");
  }
  std::string out = whole;
  if (!frac.empty()) out += "." + frac;
  if (out.empty()) out = "0";
  // A negative value that rounds to zero prints without sign, so -0.0004 with "0.00" gives "0.00".
  const bool zero = rounded == 0;
  return negative && !zero ? "-" + out : out;
}

// MinIndex and MaxIndex are 1-based hit numbers; strict comparisons keep the earliest hit on ties.
void TProfilerTimer::AddHit(int64_t ticks) {
  ++Hits;
  if (Hits == 1) {
    FirstTicks = MinTicks = MaxTicks = ticks;
    MinIndex = MaxIndex = 1;
  }
  if (ticks < MinTicks) {
    MinTicks = ticks;
    MinIndex = Hits;
  }
  if (ticks > MaxTicks) {
    MaxTicks = ticks;
    MaxIndex = Hits;
  }
  LastTicks = ticks;
  TotalTicks += ticks;
}

void TProfilerTimer::Assign(const TProfilerTimer& o) {
  Name = o.Name;
  ValueFormat = o.ValueFormat;
  FirstTicks = o.FirstTicks;
  LastTicks = o.LastTicks;
  MinTicks = o.MinTicks;
  MinIndex = o.MinIndex;
  MaxTicks = o.MaxTicks;
  MaxIndex = o.MaxIndex;
  Hits = o.Hits;
  TotalTicks = o.TotalTicks;
  TimeUnit = o.TimeUnit;
}

double TProfilerTimer::Value(int64_t ticks) const {
  // Example: 1,500,000 ticks in the default unit are 0.0015 s × 1e3 = 1.5.
  return static_cast<double>(ticks) * ProfilerSecondsPerTick() * UnitFactor(TimeUnit);
}

std::string TProfilerTimer::ValueText(double value) const {
  return ProfilerFormatFloat(ValueFormat, value) + " " + UnitName(TimeUnit);
}

std::string TProfilerTimer::ReportLine(const std::string& p) const {
  // snprintf truncates lines beyond 1023 characters instead of overrunning the buffer.
  char buf[1024];
  if (Hits == 0) {
    std::snprintf(buf, sizeof buf, "[%s.%s] No hits", p.c_str(), Name.c_str());
    return buf;
  }
  const std::string total = ValueText(Value(TotalTicks));
  if (Hits == 1) {
    std::snprintf(buf, sizeof buf, "[%s.%s] 1 hit total %s", p.c_str(), Name.c_str(),
                  total.c_str());
    return buf;
  }
  // Divided as double, so the average keeps fractions of a tick.
  const std::string avg = ValueText(Value(TotalTicks) / Hits);
  std::snprintf(buf, sizeof buf,
                "[%s.%s] %u hits total %s, Avg: %s, First: %s, Last: %s, Min@%u: %s, Max@%u: %s",
                p.c_str(), Name.c_str(), Hits, total.c_str(), avg.c_str(),
                ValueText(Value(FirstTicks)).c_str(), ValueText(Value(LastTicks)).c_str(), MinIndex,
                ValueText(Value(MinTicks)).c_str(), MaxIndex, ValueText(Value(MaxTicks)).c_str());
  return buf;
}

TProfiler::~TProfiler() {
  if (!ReportOnDestroy) return;
  for (const std::string& line : Report()) {
    if (ReportSink)
      ReportSink(line);
    else
      std::cerr << line << '\n';
  }
}

TProfilerTimer& TProfiler::Add() {
  // Each timer's number is its 1-based position at the time it was added.
  FTimers.push_back(std::make_unique<TProfilerTimer>(static_cast<int32_t>(FTimers.size()) + 1));
  RebuildIndex();
  return *FTimers.back();
}

TProfilerTimer* TProfiler::Find(const std::string& name) const {
  const auto it = FIndex.find(name);
  return it == FIndex.end() ? nullptr : it->second;
}

void TProfiler::Rename(TProfilerTimer& timer, const std::string& name) {
  if (timer.Name == name) return;
  timer.Name = name;
  RebuildIndex();
}

std::vector<std::string> TProfiler::Report() const {
  std::vector<std::string> lines;
  for (const auto& t : FTimers) lines.push_back(t->ReportLine(FName));
  return lines;
}

void TProfiler::RebuildIndex() {
  FIndex.clear();
  // emplace keeps the first entry for a repeated name, so Find returns the earliest added timer of
  // that name.
  for (const auto& t : FTimers) FIndex.emplace(t->Name, t.get());
}

// The clock is started even when the global profiler already exists; the global one never reports
// on destruction.
void Profiler_Start() {
  InitProfilerClock();
  if (Global != nullptr) return;
  Global = new TProfiler("Profiler");
  Global->ReportOnDestroy = false;
}

void Profiler_Stop() {
  delete Global;
  Global = nullptr;
}

TProfiler* GlobalProfiler() { return Global; }
