// Reports of a real program: the fixture process throws in an event handler,
// on worker threads, out of an unwrapped thread, and crashes on a null
// pointer; each report is read back from its error-log file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testsupport.h"
#include "tests/tracing/tracetestsupport.h"
#include "tracing/myexcept.h"
#include "tracing/mytrace.h"
#include "tracing/mytracecipher.h"

namespace {

using tracetest::ReadAll;

using FixtureRun = tracetest::ProcessOutput;

FixtureRun RunFixture(const std::string& mode, const std::string& errorLog) {
  return tracetest::RunProcess(std::string(TRACEFIXTURE_PATH) + " " + mode + " '" + errorLog +
                               "' 2>/dev/null");
}

// A crash of the fixture whose private temp folder is the cache home's, so
// what it leaves there can be looked at.
struct CachedCrash {
  FixtureRun run;
  std::string report;
  std::string cache;
};
CachedCrash RunFixtureCrash(const std::string& mode, const testsupport::TempDir& dir) {
  CachedCrash c;
  const std::string log = dir.File("morvane.err");
  c.cache = dir.File("cache");
  EXPECT_EQ(mkdir(c.cache.c_str(), 0700), 0);
  c.run = tracetest::RunProcess("env -u XDG_RUNTIME_DIR XDG_CACHE_HOME='" + c.cache + "' " +
                                TRACEFIXTURE_PATH + " " + mode + " '" + log + "' 2>/dev/null");
  c.report = ReadAll(log);
  return c;
}

// The crash's own end (not the signal's nor the record's limit): the reporter
// read the record and showed the report, and neither a whole record nor a
// cut one is left in the temp folder.
void ExpectReportedAsACrash(const CachedCrash& crash) {
  const FixtureRun& r = crash.run;
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("continued"), std::string::npos);
  EXPECT_NE(r.out.find("dialog continue=0 report=1\n"), std::string::npos) << r.out;
  for (const auto& e : std::filesystem::directory_iterator(crash.cache + "/korvel/tmp"))
    EXPECT_NE(e.path().filename().string().rfind("crash-", 0), 0u) << e.path();
}

// The reporter runs on after the crashed process has ended.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 600; ++i) {
    const std::string text = ReadAll(path);
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

std::string Field(const std::string& out, const std::string& key) {
  const size_t at = out.find(key + "=");
  if (at == std::string::npos) return {};
  const size_t end = out.find_first_of(" \n", at);
  return out.substr(at + key.size() + 1, end - at - key.size() - 1);
}

// The block of the crash call stack that belongs to the reporting thread.
std::string CrashBlock(const std::string& report) {
  const size_t start = report.find("===== CRASH-CALLSTACK =====");
  if (start == std::string::npos) return {};
  const size_t end = report.find("===== TRACE-LOG =====", start);
  return report.substr(start, end - start);
}

std::string RegexQuoted(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([\[\]\$\+\/\.\(\)\*\?\^\|\{\}\\])"), R"(\$&)");
}

std::vector<std::string> Reports(const std::string& text) {
  std::vector<std::string> out;
  size_t at = text.find("===== ERROR-LOG =====");
  while (at != std::string::npos) {
    const size_t next = text.find("===== ERROR-LOG =====", at + 1);
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return out;
}

TEST(CrashReports, ExceptionInEventHandler) {
  testsupport::TempDir dir;
  const std::string log = dir.File("morvane.err");
  const FixtureRun r = RunFixture("qt-throw", log);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("continued"), std::string::npos) << "the event loop goes on";
  const std::string report = ReadAll(log);
  ASSERT_EQ(Reports(report).size(), 1u) << report;
  EXPECT_EQ(report.rfind("===== ERROR-LOG =====\r\nDate/Time      : ", 0), 0u);
  EXPECT_NE(report.find("\r\n\r\n--------------------------------------------------\r\n"
                        "Exception class: std::runtime_error\r\nMessage: boom in slot\r\n"
                        "--------------------------------------------------\r\n"
                        "Main Thread (#" +
                        Field(r.out, "main-tid") + ") \r\n  $"),
            std::string::npos)
      << report;
  const std::string block = CrashBlock(report);
  EXPECT_NE(block.find("* MAIN THREAD (#" + Field(r.out, "main-tid") + ")"), std::string::npos);
  // The stack as it was at the raise, before unwinding took the routines off.
  EXPECT_NE(block.find("  [x0000000000000001] [$1:fixture.Deep3]\r\n  [x"), std::string::npos)
      << block;
  EXPECT_NE(block.find("[$1:fixture.Deep2]"), std::string::npos);
  EXPECT_NE(block.find("[$1:fixture.Deep1]"), std::string::npos);
  // The address lines are resolved through the appended map: unit (line) - routine.
  const std::string unit = "[$1:" + TraceEncipherName("tracefixture.cpp", TRACE_NAME_KEY) + "]";
  EXPECT_NE(report.find(" " + unit + " ("), std::string::npos) << report;
  EXPECT_TRUE(std::regex_search(report, std::regex(R"(\[\$1:fixture\.Deep2\] \(\d+\))")));
}

TEST(CrashReports, WorkerThreadReportsItsOwnThread) {
  testsupport::TempDir dir;
  const std::string log = dir.File("morvane.err");
  const FixtureRun r = RunFixture("worker", log);
  EXPECT_EQ(r.exitCode, 0);
  const std::string tid = Field(r.out, "worker-tid");
  ASSERT_FALSE(tid.empty()) << r.out;
  const std::string report = ReadAll(log);
  const std::string name = ThreadNameToken("TFixtureThread: worker-a");
  EXPECT_NE(report.find("Message: thrown by worker-a\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nThread (#" + tid + ") " + name + "\r\n"), std::string::npos) << report;
  const std::string block = CrashBlock(report);
  EXPECT_NE(block.find("* THREAD (#" + tid + ") - " + name), std::string::npos) << block;
  const size_t d3 = block.find("[$1:fixture.Deep3]"), d2 = block.find("[$1:fixture.Deep2]"),
               d1 = block.find("[$1:fixture.Deep1]");
  ASSERT_NE(d1, std::string::npos) << block;
  EXPECT_LT(d3, d2);
  EXPECT_LT(d2, d1);
  EXPECT_EQ(block.find("MAIN THREAD"), std::string::npos) << "only the worker's block comes first";
}

TEST(CrashReports, TwoWorkersFailingTogetherKeepTheirOwnReports) {
  testsupport::TempDir dir;
  const std::string log = dir.File("morvane.err");
  const FixtureRun r = RunFixture("two-workers", log);
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> reports = Reports(ReadAll(log));
  ASSERT_EQ(reports.size(), 5u);
  const std::regex threadLine(R"(\r\nThread \(#(\d+)\) (\S+)\r\n)");
  const std::regex messageLine(R"(Message: thrown by (worker-[ab]))");
  for (const std::string& report : reports) {
    std::smatch thread, message;
    ASSERT_TRUE(std::regex_search(report, thread, threadLine)) << report;
    ASSERT_TRUE(std::regex_search(report, message, messageLine)) << report;
    // Thread line, name, message and call stack all belong to the same thread.
    EXPECT_EQ(thread[2].str(), ThreadNameToken("TFixtureThread: " + message[1].str()));
    EXPECT_EQ(CrashBlock(report).find("* THREAD (#" + thread[1].str() + ") - " + thread[2].str()),
              CrashBlock(report).find("* THREAD (#"))
        << report;
  }
}

TEST(CrashReports, HandledOrSilentWritesNothing) {
  testsupport::TempDir dir;
  const std::string log = dir.File("morvane.err");
  FixtureRun r = RunFixture("handled", log);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("handled-report=1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("continued"), std::string::npos);
  EXPECT_EQ(ReadAll(log), "");

  r = RunFixture("silent", log);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find("continued"), std::string::npos) << "ends at once";
  EXPECT_EQ(ReadAll(log), "");
}

TEST(CrashReports, EscInTheDialogEndsTheProgram) {
  testsupport::TempDir dir;
  const std::string log = dir.File("morvane.err");
  const FixtureRun r = RunFixture("dialog-esc", log);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("dialog continue=1 report=1\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("continued"), std::string::npos) << "ended, not continued";
  EXPECT_NE(ReadAll(log).find("Message: boom in slot"), std::string::npos)
      << "the file is written before the dialog shows";
}

TEST(CrashReports, ExceptionOutOfAnUnwrappedThread) {
  testsupport::TempDir dir;
  const std::string log = dir.File("morvane.err");
  const FixtureRun r = RunFixture("terminate", log);
  EXPECT_EQ(r.exitCode, 0);
  const std::string report = ReadAll(log);
  EXPECT_NE(report.find("Exception class: std::logic_error\r\nMessage: escaped a thread\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\r\nThread (#"), std::string::npos);
  EXPECT_NE(CrashBlock(report).find("[$1:fixture.Unwrapped]"), std::string::npos) << report;
}

TEST(CrashReports, NullPointerThroughTheReporter) {
  testsupport::TempDir dir;
  const std::string log = dir.File("morvane.err");
  const FixtureRun r = RunFixture("segv", log);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find("continued"), std::string::npos);
  const std::string report = WaitForFile(log);
  ASSERT_FALSE(report.empty());
  EXPECT_NE(report.find("Exception class: SIGSEGV\r\nMessage: Access violation at address "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(", accessing 0000000000000000\r\n"), std::string::npos);
  EXPECT_NE(report.find("Main Thread (#" + Field(r.out, "main-tid") + ") \r\n  $"),
            std::string::npos);
  EXPECT_NE(report.find("Application    : tracefixture\r\n"), std::string::npos)
      << "the system block of the crashed process";
  // The reporter showed the dialog without Continue; Esc ended it.
  EXPECT_NE(r.out.find("dialog continue=0 report=1\n"), std::string::npos) << r.out;
  const std::string block = CrashBlock(report);
  EXPECT_NE(block.find("  [x0000000000000001] [$1:fixture.CrashHere]\r\n"), std::string::npos)
      << report;
  // The faulting address resolves, with the crashed process's image base, to the routine.
  const std::string unit = "[$1:" + TraceEncipherName("tracefixture.cpp", TRACE_NAME_KEY) + "]";
  const std::string routine =
      "[$1:" + TraceEncipherName("(anonymous namespace)::CrashHere", TRACE_NAME_KEY) + "]";
  EXPECT_TRUE(std::regex_search(
      report,
      std::regex(R"(Main Thread \(#\d+\) \r\n  \$[0-9A-F]{16} )" +
                 std::regex_replace(unit, std::regex(R"([\[\]\$\+\/\.\(\)])"), R"(\$&)") +
                 R"( \(\d+\) - )" +
                 std::regex_replace(routine, std::regex(R"([\[\]\$\+\/\.\(\)])"), R"(\$&)"))))
      << report;
}

// The back-trace lines of a report: those after its thread line, up to the
// first empty line.
std::vector<std::string> BackTraceLines(const std::string& report) {
  std::vector<std::string> lines;
  size_t at = report.find("Thread (#");
  if (at == std::string::npos) return lines;
  at = report.find("\r\n", at);
  while (at != std::string::npos) {
    const size_t end = report.find("\r\n", at + 2);
    const std::string line = report.substr(at + 2, end == std::string::npos ? end : end - at - 2);
    if (line.empty()) break;
    lines.push_back(line);
    at = end;
  }
  return lines;
}

// A call to where no code is: walking the stack from there faults inside the
// crash handler. Only the frames that could not be read are lost: the record
// is finished and reported, from the faulting address on through the callers
// that could be read, and none is left behind cut short.
TEST(CrashReports, AJumpToNowhereIsReportedWithTheCallersThatCanBeRead) {
  const struct {
    const char* mode;
    const char* address;  // the faulting address and the one accessed
    bool callerRead;      // the line after it is the calling routine
  } cases[] = {
      {"jump-deadbeef", "00000000DEADBEEF", true},
      {"jump-1000", "0000000000001000", true},
      {"jump-0", "0000000000000000", true},
      {"jump-after-restart", "00000000DEADBEEF", true},
      // The caller's own return address leads nowhere either.
      {"jump-bad-return", "00000000DEADBEEF", false},
  };
  const std::string unit = "[$1:" + TraceEncipherName("tracefixture.cpp", TRACE_NAME_KEY) + "]";
  const std::string routine =
      "[$1:" + TraceEncipherName("(anonymous namespace)::JumpHere", TRACE_NAME_KEY) + "]";
  const std::regex callerLine(R"(  \$[0-9A-F]{16} )" + RegexQuoted(unit) + R"( \(\d+\) - )" +
                              RegexQuoted(routine));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    testsupport::TempDir dir;
    const CachedCrash crash = RunFixtureCrash(c.mode, dir);
    const FixtureRun& r = crash.run;
    const std::string& report = crash.report;
    ExpectReportedAsACrash(crash);
    if (std::string(c.mode) == "jump-after-restart") {
      EXPECT_NE(r.out.find("nudges=1\n"), std::string::npos) << r.out;
    }
    const std::string at = c.address;
    EXPECT_NE(report.find("Exception class: SIGSEGV\r\nMessage: Access violation at address " + at +
                          ", accessing " + at + "\r\n"),
              std::string::npos)
        << report;
    const std::vector<std::string> lines = BackTraceLines(report);
    EXPECT_GE(lines.size(), 2u) << report;
    if (lines.size() < 2) continue;
    EXPECT_EQ(lines[0].rfind("  $" + at, 0), 0u) << report;
    if (c.callerRead) {
      EXPECT_TRUE(std::regex_search(lines[1], callerLine)) << report;
      EXPECT_EQ(std::count(lines.begin(), lines.end(), kMyBackTraceCut), 0) << report;
    } else {
      ASSERT_EQ(lines.size(), 3u) << report;
      EXPECT_EQ(lines[1].rfind("  $0000000000001000", 0), 0u) << report;
      EXPECT_EQ(lines[2], kMyBackTraceCut);
    }
  }
}

// Crashes where the handler has little to stand on: a thread the program
// started that has no stack left, or whose stack pointer leads nowhere; a
// thread with the smallest stack, ours or a library's; and a double free that
// glibc finds while it holds its heap's lock. Each is recorded whole and
// reported as any crash, and neither a whole record nor a cut one is left.
TEST(CrashReports, ACrashWithoutStackOrHeapIsReportedAsAnyOther) {
  const struct {
    const char* mode;
    const char* report;  // what the report says of the crash
    bool mainThread;
  } cases[] = {
      {"overflow-thread", "Exception class: SIGSEGV\r\nMessage: Access violation at address ",
       false},
      {"bad-sp-thread", "Exception class: SIGSEGV\r\nMessage: Access violation at address ", false},
      {"small-stack-thread",
       "Exception class: SIGSEGV\r\nMessage: Access violation at address ", false},
      {"small-stack-foreign",
       "Exception class: SIGSEGV\r\nMessage: Access violation at address ", false},
      {"double-free", "Exception class: SIGABRT\r\nMessage: Program aborted\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    testsupport::TempDir dir;
    const CachedCrash crash = RunFixtureCrash(c.mode, dir);
    const FixtureRun& r = crash.run;
    const std::string& report = crash.report;
    ExpectReportedAsACrash(crash);
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
    EXPECT_NE(report.find(c.mainThread ? "\r\nMain Thread (#" + Field(r.out, "main-tid") + ") "
                                       : std::string("\r\nThread (#")),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Application    : tracefixture\r\n"), std::string::npos) << report;
  }
}

// A crash makes the close signals do nothing in every thread from its
// handler's first step: a close asked for while that handler has only begun
// (held at its first system call, as a loaded machine may hold it) and taken
// by another thread waits for the record, and the report is made.
TEST(CrashReports, ACloseAskedForWhileTheHandlerBeginsWaitsForTheReport) {
  testsupport::TempDir dir;
  const std::string log = dir.File("morvane.err");
  const FixtureRun r = RunFixture("segv-close-held", log);
  if (r.exitCode == 6) GTEST_SKIP() << "no system call filter to hold the handler with";
  EXPECT_NE(r.out.find("close asked\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(WaitForFile(log).find("Exception class: SIGSEGV\r\n"), std::string::npos);
}

// A crash record takes as long as the machine lets it; the main thread is
// silent meanwhile. The frozen-program watch must not end the process then,
// or the record is cut and nothing is reported: the record's own limit bounds it.
TEST(CrashReports, AFrozenLimitPassingWhileTheRecordIsWrittenCutsNothing) {
  testsupport::TempDir dir;
  const std::string log = dir.File("morvane.err");
  const FixtureRun r = RunFixture("segv-held-past-limit", log);
  if (r.exitCode == 6) GTEST_SKIP() << "no system call filter to hold the handler with";
  EXPECT_NE(r.out.find("held past the limit\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(WaitForFile(log).find("Exception class: SIGSEGV\r\n"), std::string::npos);
}

// An unattended program's reporter (the helper's handler: auto-continue, a
// frozen limit) ends by itself: after the countdown through Continue, or at
// the limit when nothing continues. Nobody answers the dialog here; the run
// returns only when the reporter, which holds the output, has ended.
TEST(CrashReports, UnattendedProgramsReporterEndsByItself) {
  struct Case {
    const char* mode;
    bool continued;  // the dialog closed through Continue, not at the limit
  } cases[] = {{"segv-auto", true}, {"segv-limit", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    testsupport::TempDir dir;
    const std::string log = dir.File("morvane.err");
    const FixtureRun r = tracetest::RunProcess("TRACEFIXTURE_REAL_REPORTER=1 " +
                                               std::string(TRACEFIXTURE_PATH) + " " + c.mode +
                                               " '" + log + "' 2>/dev/null");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("continued\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("reporter ended 0\n") != std::string::npos, c.continued) << r.out;
    EXPECT_NE(ReadAll(log).find("Exception class: SIGSEGV\r\n"), std::string::npos);
  }
}

// With no folder that only its user can enter (no runtime folder, a cache home
// that cannot be written or where others could rename the program's folder, a
// shared working folder), a crash writes no record: another user could read it
// there, change it before the reporter reads it, or move it from where the
// reporter looks. The crash ends the program as an unhandled signal does.
TEST(CrashReports, NoRecordWithoutAPrivateFolder) {
  testsupport::TempDir dir;
  tracetest::WriteAll(dir.File("plain"), "nothing can be made below a file");
  const std::string open = dir.File("open");
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  std::vector<std::string> caches = {dir.File("plain/cache"), open};
  // Another user's cache home, sticky as /tmp: its owner may still rename
  // this user's folder in it. Only root can make one (chown).
  const std::string theirs = dir.File("theirs");
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 01777), 0);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    caches.push_back(theirs);
  }
  for (const std::string& cache : caches) {
    SCOPED_TRACE(cache);
    const std::string shared = dir.File("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    const std::string log = dir.File("morvane.err");
    const FixtureRun r =
        tracetest::RunProcess("cd '" + shared + "' && env -u XDG_RUNTIME_DIR XDG_CACHE_HOME='" +
                              cache + "' " + TRACEFIXTURE_PATH + " segv '" + log + "' 2>/dev/null");
    EXPECT_EQ(r.exitCode, 128 + SIGSEGV) << r.out;
    EXPECT_EQ(r.out.find("continued"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(std::filesystem::is_empty(shared));
    EXPECT_TRUE(std::filesystem::is_empty(open));
    if (cache == theirs) {
      EXPECT_TRUE(std::filesystem::is_empty(theirs));
    }
    EXPECT_FALSE(std::filesystem::exists(log)) << "no reporter ran";
    std::filesystem::remove_all(shared);
  }
}

// The crash record goes into the private folder the program made at its
// start. Whoever may rename folders in a shared cache home (with the sticky
// bit, as /tmp has, only the owner of each) may put another folder in its
// place meanwhile: the record never goes there.
TEST(CrashReports, TheRecordStaysInThePrivateFolderOfTheStart) {
  testsupport::TempDir dir;
  const std::string cache = dir.File("cache");
  ASSERT_EQ(mkdir(cache.c_str(), 0777), 0);
  ASSERT_EQ(chmod(cache.c_str(), 01777), 0);
  const std::string log = dir.File("morvane.err");
  auto run = std::async(std::launch::async, [&] {
    return tracetest::RunProcess("env -u XDG_RUNTIME_DIR XDG_CACHE_HOME='" + cache + "' " +
                                 TRACEFIXTURE_PATH + " segv-on-cue '" + log + "' 2>/dev/null");
  });
  // A guard against a fixture that never starts, not a timing.
  for (int i = 0; i < 3000 && !std::filesystem::exists(log + ".ready"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(log + ".ready"));
  std::filesystem::rename(cache + "/korvel", cache + "/korvel-moved");
  const std::string planted = cache + "/korvel/tmp";
  std::filesystem::create_directories(planted);
  ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  }
  tracetest::WriteAll(log + ".cue", "");
  const FixtureRun r = run.get();  // the reporter, which holds the output, has ended too
  EXPECT_EQ(r.out.find("continued"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(planted));
  // The reporter, named the record by its path, finds their folder there and
  // reads nothing; the record is whole in the folder of the start.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(cache + "/korvel-moved/tmp"))
    left.push_back(e.path().filename().string());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(std::regex_match(left[0], std::regex(R"(crash-\d+\.dmp)"))) << left[0];
  EXPECT_NE(ReadAll(cache + "/korvel-moved/tmp/" + left[0]).find("\ntrace="), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(log));
}

// The reporter reads only a record that its user's program can have written,
// and writes only the error log of a data folder nobody else can write: a
// record another user made, changed or pointed to could name any file as the
// error log and put their lines into it.
TEST(CrashReports, TheReporterTakesOnlyItsUsersOwnRecordAndErrorLog) {
  enum Record { kOwn, kOpen, kReadable, kTheirs, kLink, kInAnOpenFolder };
  enum Log { kDataFolder, kOpenDataFolder, kTheirDataFolder, kAnotherFile };
  const struct {
    Record record;
    Log log;
    bool read;
    bool written;
  } cases[] = {
      {kOwn, kDataFolder, true, true},        {kOpen, kDataFolder, false, false},
      {kReadable, kDataFolder, false, false}, {kTheirs, kDataFolder, false, false},
      {kLink, kDataFolder, false, false},     {kInAnOpenFolder, kDataFolder, false, false},
      {kOwn, kOpenDataFolder, true, false},   {kOwn, kTheirDataFolder, true, false},
      {kOwn, kAnotherFile, true, false},
  };
  const bool root = geteuid() == 0;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    if ((c.record == kTheirs || c.log == kTheirDataFolder) && !root) continue;
    testsupport::TempDir dir;
    const std::string run = dir.File(c.record == kInAnOpenFolder ? "shared" : "run");
    const std::string data = dir.File("data");
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    const std::string log = data + (c.log == kAnotherFile ? "/notes.txt" : "/morvane.err");
    tracetest::WriteAll(log, "");
    const std::string record = run + "/crash-1.dmp";
    const std::string written = run + (c.record == kLink ? "/real.dmp" : "/crash-1.dmp");
    tracetest::WriteAll(written,
                        "signal=11\nip=0000000000001234\nfault=0000000000000008\ntid=1\nmain=1\n"
                        "base=0000000000000000\nerrorlog=" +
                            log + "\nautocontinue=0\nlimit=0\npcs=\n");
    ASSERT_EQ(chmod(written.c_str(), 0600), 0);
    switch (c.record) {
      case kOwn:
      case kLink:
        if (c.record == kLink) {
          ASSERT_EQ(symlink(written.c_str(), record.c_str()), 0);
        }
        break;
      case kOpen:
        ASSERT_EQ(chmod(record.c_str(), 0666), 0);
        break;
      case kReadable:
        ASSERT_EQ(chmod(record.c_str(), 0644), 0);
        break;
      case kTheirs:
        ASSERT_EQ(chown(record.c_str(), 65534, 65534), 0);
        break;
      case kInAnOpenFolder:
        ASSERT_EQ(chmod(run.c_str(), 0777), 0);
        break;
    }
    if (c.log == kOpenDataFolder) {
      ASSERT_EQ(chmod(data.c_str(), 0777), 0);
    }
    if (c.log == kTheirDataFolder) {
      ASSERT_EQ(chown(data.c_str(), 65534, 65534), 0);
    }

    // The fixture's reporter: 4 when there is nothing to report, 0 when its
    // dialog showed the report and was answered.
    const FixtureRun r = tracetest::RunProcess(std::string(TRACEFIXTURE_PATH) +
                                               " '--crash-report=" + record + "' 2>/dev/null");
    EXPECT_EQ(r.exitCode, c.read ? 0 : 4) << r.out;
    EXPECT_EQ(ReadAll(log).find("Exception class: SIGSEGV\r\n") != std::string::npos, c.written);
    EXPECT_EQ(std::filesystem::exists(written), !c.read) << "a record read is gone";
  }
}

}  // namespace
