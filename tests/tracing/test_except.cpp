#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "tests/support/testsupport.h"
#include "tests/tracing/tracetestsupport.h"
#include "tracing/mycrashsignal.h"
#include "tracing/myexcept.h"
#include "tracing/mytrace.h"
#include "tracing/mytracecipher.h"
#include "tracing/mytraceresolve.h"
#include "tracing/mytraceutils.h"

namespace {

using tracetest::ReadAll;
using tracetest::WriteAll;

void SetAgeDays(const std::string& path, double days) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - static_cast<time_t>(days * 86400);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string Report(int n) {
  return "===== ERROR-LOG =====\r\nreport " + std::to_string(n) + "\r\n";
}

TEST(ErrorLog, SixReportsKeepTheFiveNewestFirst) {
  testsupport::TempDir dir;
  TMyExcept except;
  except.SetErrorLogFile(dir.File("morvane.err"));
  for (int i = 1; i <= 6; ++i) except.WriteErrorLogFile(Report(i));
  EXPECT_EQ(ReadAll(dir.File("morvane.err")),
            "===== ERROR-LOG =====\r\nreport 6\r\n\r\n"
            "===== ERROR-LOG =====\r\nreport 5\r\n\r\n"
            "===== ERROR-LOG =====\r\nreport 4\r\n\r\n"
            "===== ERROR-LOG =====\r\nreport 3\r\n\r\n"
            "===== ERROR-LOG =====\r\nreport 2");
}

TEST(ErrorLog, OldFileIsDeletedWhenNamed) {
  testsupport::TempDir dir;
  const std::string file = dir.File("morvane.err");
  const struct {
    double days;
    bool kept;
  } cases[] = {{8.1, false}, {7.5, true}, {0, true}};
  for (const auto& c : cases) {
    WriteAll(file, Report(1));
    SetAgeDays(file, c.days);
    TMyExcept except;
    except.SetErrorLogFile(file);
    EXPECT_EQ(ReadAll(file).empty(), !c.kept) << c.days;
    EXPECT_EQ(except.ErrorLogFile(), file);
  }
}

TEST(ErrorLog, HandlingWritesFileUnlessHandled) {
  testsupport::TempDir dir;
  TMyExcept except;
  except.ShowDialog = false;
  except.SetErrorLogFile(dir.File("morvane.err"));
  int calls = 0;
  except.OnException = [&](const void* sender, const std::string& log, bool& handled) {
    EXPECT_EQ(sender, &except);
    if (calls == 0) {
      EXPECT_EQ(log, Report(7));
    }
    handled = ++calls == 1;
  };
  except.HandleException(Report(7), true);
  EXPECT_EQ(ReadAll(dir.File("morvane.err")), "");
  except.HandleException(Report(7), true);
  EXPECT_EQ(ReadAll(dir.File("morvane.err")), TraceTrim(Report(7)));

  // A folder that does not exist: no file, and nothing else fails.
  except.SetErrorLogFile(dir.File("missing/morvane.err"));
  except.HandleException(Report(8), true);
  EXPECT_EQ(ReadAll(dir.File("missing/morvane.err")), "");
}

TEST(ErrorLog, TextOfAReport) {
  TErrorLogParts p;
  p.systemInfo = "Date/Time      : x\r\n";
  p.hasException = true;
  p.className = "std::runtime_error";
  p.message = "it broke";
  p.mainThread = false;
  p.threadId = 4242;
  p.threadName = "";
  p.backTrace = {0x10, 0x20};
  p.crashCallStack = "===== CRASH-CALLSTACK =====\r\n\r\nblock\r\n\r\n===== TRACE-LOG =====\r\n";
  // The addresses are unknown to the program's debug information.
  EXPECT_EQ(BuildErrorLogFrom(p),
            "===== ERROR-LOG =====\r\n"
            "Date/Time      : x\r\n"
            "\r\n"
            "--------------------------------------------------\r\n"
            "Exception class: std::runtime_error\r\n"
            "Message: it broke\r\n"
            "--------------------------------------------------\r\n"
            "Thread (#4242) \r\n"
            "  $0000000000000010 \r\n"
            "  $0000000000000020 \r\n"
            "\r\n"
            "===== CRASH-CALLSTACK =====\r\n"
            "\r\n"
            "block\r\n"
            "\r\n"
            "===== TRACE-LOG =====\r\n");
  p.hasException = false;
  p.mainThread = true;
  p.backTrace.clear();
  p.crashCallStack.clear();
  p.threadName = "[$2:abc]";
  EXPECT_EQ(BuildErrorLogFrom(p),
            "===== ERROR-LOG =====\r\nDate/Time      : x\r\n\r\nMain Thread (#4242) [$2:abc]\r\n");
}

__attribute__((noinline)) int KnownRoutine(int x) { return x * 7 + 1; }

TEST(ErrorLog, AddressesOfThisProgramAreAnnotated) {
  const uint64_t a = reinterpret_cast<uint64_t>(&KnownRoutine) + 2;
  const std::string hex = HexAddress(a);
  const std::string info = AddressInfo("$" + hex);
  EXPECT_NE(info.find("KnownRoutine"), std::string::npos) << info;
  EXPECT_NE(info.find(", line "), std::string::npos) << info;
  EXPECT_NE(info.find(" of test_except.cpp"), std::string::npos) << info;
  EXPECT_EQ(AddressInfo(""), "");
  EXPECT_EQ(MapAddresses("head\r\n  $" + hex + " old text\r\ntail"),
            "head\r\n  $" + hex + " " + info + "\r\ntail\r\n");

  const std::string trace =
      AnnotateTraceLines("  [x" + hex + "] [$1:abc]\r\n" + "  [x0000000000000001] [$1:top]");
  EXPECT_NE(trace.find("] [$1:abc] (--"), std::string::npos) << trace;
  EXPECT_NE(trace.find(", test_except.cpp)\r\n  [x0000000000000001] [$1:top]"), std::string::npos)
      << trace;
}

TEST(TraceTokens, ResolvedWithTheDeveloperKey) {
  const std::string key = "a-test-key";
  const std::string routine = "[$1:" + TraceEncipherName("mytool.MyFile_LoadString", key) + "]";
  const std::string thread = ThreadNameToken("TCheckThread: http://example.org/");
  std::string tampered = routine;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"x " + routine + " y " + routine, "x mytool.MyFile_LoadString y mytool.MyFile_LoadString"},
      {"* THREAD (#7) - " + thread, "* THREAD (#7) - TCheckThread: http://example.org/"},
      {"bad " + tampered, "bad [UNKNOWN]"},
      {"[$2:!!]", "[UNKNOWN]"},
      {"open [$x and [$1:never closed", "open [$x and [$1:never closed"},
      {"[$9:abc] " + routine, "[$9:abc] mytool.MyFile_LoadString"},
      {"unit\r\n" + routine + "] \r\n (12)", "unit mytool.MyFile_LoadString] (12)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveTraceTokensWithKey(c.in, key), c.out) << c.in;
  EXPECT_EQ(ResolveTraceTokensWithKey(routine, ""), routine);
  // A long text of unfinished openings still comes back.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "[$";
  EXPECT_EQ(ResolveTraceTokensWithKey(many, key), many);
}

TEST(CrashSignals, NamesAndMessages) {
  const struct {
    int signal;
    const char* name;
    const char* message;
  } cases[] = {
      {SIGSEGV, "SIGSEGV",
       "Access violation at address 0000000000001234, accessing 0000000000000008"},
      {SIGBUS, "SIGBUS", "Bus error at address 0000000000001234, accessing 0000000000000008"},
      {SIGFPE, "SIGFPE", "Arithmetic error at address 0000000000001234"},
      {SIGILL, "SIGILL", "Illegal instruction at address 0000000000001234"},
      {SIGABRT, "SIGABRT", "Program aborted"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyCrash_SignalName(c.signal), c.name);
    EXPECT_EQ(MyCrash_SignalMessage(c.signal, 0x1234, 8), c.message);
  }
  std::string dump;
  const char* argv[] = {"prog", "/cmd=x", "--crash-report=/tmp/d.dmp"};
  EXPECT_TRUE(MyCrash_IsReporterCall(3, argv, dump));
  EXPECT_EQ(dump, "/tmp/d.dmp");
  EXPECT_FALSE(MyCrash_IsReporterCall(2, argv, dump));
  EXPECT_EQ(MyCrash_ReportFromDump("/nonexistent/d.dmp"), "");
}

}  // namespace
