#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Named section timers with hit statistics, each reported as one line when
// the profiler is destroyed. The program keeps one global profiler that stays
// empty with its report off; the class is complete for a developer's use.

// The clock: monotonic nanoseconds, counted from the first set-up.
void InitProfilerClock();
double ProfilerSecondsPerTick();
int64_t ProfilerTicks();

enum TProfilerTimeUnit : uint8_t { ptuNs, ptuUs, ptuMs, ptuS, ptuM, ptuH };

class TProfilerTimer {
 public:
  explicit TProfilerTimer(int32_t position) : Name("Timer #" + std::to_string(position)) {}

  // One measured hit of the given length.
  void AddHit(int64_t ticks);
  void Assign(const TProfilerTimer& other);
  // The value of ticks in the timer's unit.
  double Value(int64_t ticks) const;
  // The value formatted with ValueFormat, a blank and the unit's name.
  std::string ValueText(double value) const;
  // "[P.T] ..." as the report writes it.
  std::string ReportLine(const std::string& profilerName) const;

  std::string Name;
  int64_t FirstTicks = 0;
  int64_t LastTicks = 0;
  int64_t MinTicks = 0;
  uint32_t MinIndex = 0;
  int64_t MaxTicks = 0;
  uint32_t MaxIndex = 0;
  uint32_t Hits = 0;
  int64_t TotalTicks = 0;
  uint8_t TimeUnit = ptuMs;
  std::string ValueFormat = "###0.0";
};

class TProfiler {
 public:
  explicit TProfiler(std::string name) : FName(std::move(name)) {}
  ~TProfiler();
  TProfiler(const TProfiler&) = delete;
  TProfiler& operator=(const TProfiler&) = delete;

  TProfilerTimer& Add();
  // nullptr when no timer has that name.
  TProfilerTimer* Find(const std::string& name) const;
  void Rename(TProfilerTimer& timer, const std::string& name);
  size_t Count() const { return FTimers.size(); }
  const std::string& Name() const { return FName; }
  // The report lines in the order of the timers.
  std::vector<std::string> Report() const;

  bool ReportOnDestroy = true;
  // Where the report goes on destruction (default: standard error).
  std::function<void(const std::string&)> ReportSink;

 private:
  void RebuildIndex();
  std::string FName;
  std::vector<std::unique_ptr<TProfilerTimer>> FTimers;
  std::map<std::string, TProfilerTimer*> FIndex;
};

// Delphi-style number format of "#", "0", "," and "." ("###0.0": one
// decimal, no grouping), rounded half away from zero.
std::string ProfilerFormatFloat(const std::string& format, double value);

// The global profiler: made by the library start-up with its report off.
void Profiler_Start();
void Profiler_Stop();
TProfiler* GlobalProfiler();
