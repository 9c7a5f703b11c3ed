// A benchmark main that puts each measured routine beside its floor program:
// the usual console table, then, from the same run, the ratio of the median
// CPU times of every (ours, floor) pair and, where a benchmark measured the
// pair's two sides in turn, the median of its "ratio" counter ("by round").
// Repetitions are interleaved at random, so the machine's other load falls on
// both sides alike.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchratios {

// Our benchmark and its floor; `byRound`, when set, names a benchmark that
// ran the two in turn and gives their ratio within each round as "ratio".
struct TRatioPair {
  TRatioPair(std::string o, std::string f, std::string r = {})
      : ours(std::move(o)), floor(std::move(f)), byRound(std::move(r)) {}
  std::string ours;
  std::string floor;
  std::string byRound;
};

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.str();
      const auto ratio = r.counters.find("ratio");
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name != "median") continue;
        median_[name] = r.GetAdjustedCPUTime();
        if (ratio != r.counters.end()) medianRatio_[name] = ratio->second.value;
      } else {
        single_[name] = r.GetAdjustedCPUTime();
        if (ratio != r.counters.end()) singleRatio_[name] = ratio->second.value;
      }
    }
  }

  // The median of the repetitions, or the single run without repetitions;
  // 0 when the benchmark did not run.
  double Time(const std::string& name) const {
    auto it = median_.find(name);
    if (it != median_.end()) return it->second;
    it = single_.find(name);
    return it != single_.end() ? it->second : 0;
  }

  // The median over the repetitions of a benchmark's "ratio" counter, or the
  // single run's; 0 when it did not run.
  double RoundRatio(const std::string& name) const {
    auto it = medianRatio_.find(name);
    if (it != medianRatio_.end()) return it->second;
    it = singleRatio_.find(name);
    return it != singleRatio_.end() ? it->second : 0;
  }

  void PrintRatios(const std::vector<TRatioPair>& pairs) const {
    std::printf("\n%-44s %-34s %10s %10s %7s %9s\n", "ours", "floor", "ours", "floor", "ratio",
                "by round");
    for (const TRatioPair& p : pairs) {
      const double a = Time(p.ours), b = Time(p.floor);
      if (a <= 0 || b <= 0) continue;  // filtered out of this run
      std::printf("%-44s %-34s %10.3f %10.3f %6.2fx", p.ours.c_str(), p.floor.c_str(), a, b,
                  a / b);
      const double byRound = p.byRound.empty() ? 0 : RoundRatio(p.byRound);
      if (byRound > 0) std::printf(" %8.2fx", byRound);
      std::printf("\n");
    }
  }

 private:
  std::map<std::string, double> median_;
  std::map<std::string, double> single_;
  std::map<std::string, double> medianRatio_;
  std::map<std::string, double> singleRatio_;
};

// Runs every registered benchmark, seven interleaved repetitions unless the
// command line says otherwise, and prints the ratios of `pairs`.
inline int RunWithRatios(int argc, char** argv, const std::vector<TRatioPair>& pairs) {
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=7";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool haveReps = false;
  for (int i = 1; i < argc; ++i)
    haveReps |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!haveReps) args.push_back(reps.data());
  args.push_back(interleave.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchratios
