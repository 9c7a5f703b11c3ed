#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracing/myprofiler.h"

namespace {

TEST(Profiler, ReportLines) {
  std::vector<std::string> sunk;
  {
    TProfiler p("Prof");
    p.ReportSink = [&](const std::string& line) { sunk.push_back(line); };
    TProfilerTimer& none = p.Add();
    TProfilerTimer& one = p.Add();
    one.AddHit(1500000);  // 1.5 ms
    TProfilerTimer& three = p.Add();
    p.Rename(three, "load");
    three.AddHit(2000000);
    three.AddHit(1000000);
    three.AddHit(6000000);
    EXPECT_EQ(p.Find("load"), &three);
    EXPECT_EQ(p.Find("Timer #1"), &none);
    EXPECT_EQ(p.Find("Timer #3"), nullptr);
  }
  const std::vector<std::string> want = {
      "[Prof.Timer #1] No hits",
      "[Prof.Timer #2] 1 hit total 1.5 ms",
      "[Prof.load] 3 hits total 9.0 ms, Avg: 3.0 ms, First: 2.0 ms, Last: 6.0 ms, Min@2: 1.0 ms, "
      "Max@3: 6.0 ms",
  };
  EXPECT_EQ(sunk, want);
}

TEST(Profiler, UnitsAndFormats) {
  TProfiler p("P");
  p.ReportOnDestroy = false;
  TProfilerTimer& t = p.Add();
  t.AddHit(90LL * 60 * 1000000000);  // 90 minutes
  const struct {
    uint8_t unit;
    const char* format;
    const char* line;
  } cases[] = {
      {ptuH, "###0.0", "[P.Timer #1] 1 hit total 1.5 h"},
      {ptuM, "###0.0", "[P.Timer #1] 1 hit total 90.0 m"},
      {ptuS, "###0.0", "[P.Timer #1] 1 hit total 5400.0 s"},
      {ptuS, "#,##0.00", "[P.Timer #1] 1 hit total 5,400.00 s"},
      {ptuMs, "0", "[P.Timer #1] 1 hit total 5400000 ms"},
  };
  for (const auto& c : cases) {
    t.TimeUnit = c.unit;
    t.ValueFormat = c.format;
    EXPECT_EQ(t.ReportLine("P"), c.line);
  }
  EXPECT_EQ(ProfilerFormatFloat("###0.0", 0.04), "0.0");
  EXPECT_EQ(ProfilerFormatFloat("###0.0", 0.05), "0.1");
  EXPECT_EQ(ProfilerFormatFloat("###0.0", -2.25), "-2.3");
  EXPECT_EQ(ProfilerFormatFloat("#.##", 0.5), ".5");
}

TEST(Profiler, GlobalProfilerStaysEmptyAndSilent) {
  Profiler_Start();
  ASSERT_NE(GlobalProfiler(), nullptr);
  EXPECT_EQ(GlobalProfiler()->Count(), 0u);
  EXPECT_FALSE(GlobalProfiler()->ReportOnDestroy);
  Profiler_Stop();
  EXPECT_EQ(GlobalProfiler(), nullptr);
}

}  // namespace
