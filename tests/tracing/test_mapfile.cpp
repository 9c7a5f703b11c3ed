#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testsupport.h"
#include "tests/tracing/tracetestsupport.h"
#include "tracing/mymapfile.h"
#include "tracing/mytracecipher.h"

namespace {

using tracetest::ReadAll;
using tracetest::WriteAll;

std::string RunCapture(const std::string& command) { return tracetest::RunProcess(command).out; }

// The line of the fixture's source that holds a marker comment.
int SourceLine(const std::string& marker) {
  std::ifstream in(std::string(getenv("MORVANE_SOURCE_DIR")) +
                   "/tests/tracing/fixture/tracefixture.cpp");
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.find(marker) != std::string::npos) return n;
  }
  return -1;
}

// Two units; the first has routines on lines 10 and 20 and code from 0x1000
// to 0x1100, the second from 0x2000 to 0x2040.
const char kMapText[] =
    "u[$1:unitA]\n"
    "p[$1:first]\t10\n"
    "p[$1:second]\t20\n"
    "4096\t10\n"
    "4128\t12\n"
    "4160\t20\n"
    "4200\t21\n"
    "4352\t0\n"
    "u[$1:unitB]\n"
    "p[$1:third]\t5\n"
    "8192\t5\n"
    "8256\t0\n";

struct Answer {
  std::string unit, routine, line;
};

Answer Ask(TMyMapFile& map, uint64_t address) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(address));
  Answer a;
  map.Lookup(hex, a.unit, a.routine, a.line);
  return a;
}

TEST(MapFile, FixtureProgramResolvesTwoFunctions) {
  const std::string out = RunCapture(std::string(TRACEFIXTURE_PATH) + " map " + TRACE_NAME_KEY);
  const int alpha = SourceLine("// call-site-alpha"), beta = SourceLine("// call-site-beta");
  ASSERT_GT(alpha, 0);
  EXPECT_NE(out.find("appended=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("alpha|tracefixture.cpp|(anonymous namespace)::FixtureAlpha|" +
                     std::to_string(alpha) + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("beta|tracefixture.cpp|(anonymous namespace)::FixtureBeta|" +
                     std::to_string(beta) + "\n"),
            std::string::npos)
      << out;
}

TEST(MapFile, WithoutMapDebugInformationAnswers) {
  const std::string out =
      RunCapture(std::string(TRACEFIXTURE_NOMAP_PATH) + " map " + TRACE_NAME_KEY);
  const int alpha = SourceLine("// call-site-alpha"), beta = SourceLine("// call-site-beta");
  EXPECT_NE(out.find("appended=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("alpha|||\n"), std::string::npos) << out;
  EXPECT_NE(out.find("alpha-debug|tracefixture.cpp|FixtureAlpha|" + std::to_string(alpha)),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("beta-debug|tracefixture.cpp|FixtureBeta|" + std::to_string(beta)),
            std::string::npos)
      << out;
}

TEST(MapFile, LookupRules) {
  testsupport::TempDir dir;
  const std::string file = dir.File("prog");
  WriteAll(file, std::string(5000, 'E') + MapBuildAppendix(kMapText));
  TMyMapFile map(file);
  map.SetLoadBase(0x10000);
  const struct {
    uint64_t offset;
    const char* unit;
    const char* routine;
    const char* line;
  } cases[] = {
      {0x1001, "[$1:unitA]", "[$1:first]", "10"},
      {0x1021, "[$1:unitA]", "[$1:first]", "12"},
      {0x1041, "[$1:unitA]", "[$1:second]", "20"},  // on the routine's own first line
      {0x1069, "[$1:unitA]", "[$1:second]", "21"},
      {0x1100, "[$1:unitA]", "[$1:second]", "21"},  // the last byte of the run
      {0x1101, "", "", ""},                         // behind the end of the run
      {0x1000, "", "", ""},                         // nothing below the first record
      {0x2001, "[$1:unitB]", "[$1:third]", "5"},
      {0x2041, "", "", ""},  // beyond the last record
  };
  for (const auto& c : cases) {
    const Answer a = Ask(map, 0x10000 + c.offset);
    EXPECT_EQ(a.unit, c.unit) << std::hex << c.offset;
    EXPECT_EQ(a.routine, c.routine) << std::hex << c.offset;
    EXPECT_EQ(a.line, c.line) << std::hex << c.offset;
  }
  EXPECT_EQ(Ask(map, 0x1001).unit, "");  // below the image base
}

TEST(MapFile, DamagedMapsAnswerNothing) {
  testsupport::TempDir dir;
  const std::string good = std::string(3000, 'E') + MapBuildAppendix(kMapText);
  const size_t digits = good.find(MapMarker()) + MapMarker().size();
  std::string wrongLength = good;
  wrongLength[digits + 15] = wrongLength[digits + 15] == '9' ? '8' : '9';
  std::string letters = good;
  letters[digits + 3] = 'x';
  std::string badData = good;
  for (size_t i = digits + 16; i < digits + 40; ++i) badData[i] = 'z';
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no marker", std::string(5000, 'E')},
      {"wrong length", wrongLength},
      {"letters in the length", letters},
      {"truncated", good.substr(0, good.size() - 10)},
      {"damaged data", badData},
      {"text of another kind", std::string(3000, 'E') + MapBuildAppendix("x\n4096\t10\n")},
  };
  for (const auto& c : cases) {
    const std::string file = dir.File("prog");
    WriteAll(file, c.bytes);
    TMyMapFile map(file);
    EXPECT_FALSE(map.Loaded()) << c.name;
    EXPECT_EQ(Ask(map, 0x1001).unit, "") << c.name;
  }
  const std::string file = dir.File("prog");
  WriteAll(file, good);
  TMyMapFile map(file);
  EXPECT_EQ(Ask(map, 0x1001).line, "10");
}

TEST(MapFile, ToolReplacesAnEarlierMap) {
  testsupport::TempDir dir;
  const std::string file = dir.File("prog");
  WriteAll(file, std::string(3000, 'E') + MapBuildAppendix(kMapText) +
                     MapBuildAppendix("u[$1:x]\n4096\t7\n4100\t0\n"));
  // The last marker counts.
  TMyMapFile map(file);
  EXPECT_EQ(Ask(map, 0x1001).line, "7");
  EXPECT_EQ(MapAppendixOffset(ReadAll(file)), 3000 + MapBuildAppendix(kMapText).size());
}

TEST(MapFile, FirstLookupsFromManyThreadsAgree) {
  testsupport::TempDir dir;
  const std::string file = dir.File("prog");
  WriteAll(file, std::string(3000, 'E') + MapBuildAppendix(kMapText));
  TMyMapFile map(file);
  std::vector<std::string> answers(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      const Answer a = Ask(map, 0x1041);
      answers[static_cast<size_t>(i)] = a.unit + a.routine + a.line;
    });
  for (auto& t : threads) t.join();
  for (const auto& a : answers) EXPECT_EQ(a, "[$1:unitA][$1:second]20");
}

__attribute__((noinline)) int LookedUpRoutine(int x) { return x * 3 + 2; }

TEST(MapFile, DebugInformationOfThisProgram) {
  TDebugLineInfo info;
  ASSERT_TRUE(DebugLineInfo(reinterpret_cast<uint64_t>(&LookedUpRoutine) + 4, info));
  EXPECT_EQ(info.file, "test_mapfile.cpp");
  EXPECT_NE(info.routine.find("LookedUpRoutine"), std::string::npos) << info.routine;
  EXPECT_GT(info.line, 0);
  EXPECT_FALSE(DebugLineInfo(0, info));
}

}  // namespace
