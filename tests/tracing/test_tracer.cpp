/*
 * Tests the tracer: per-thread stacks of routine entries recorded by MY_TRACE or
 * MyTrace_Enter/MyTrace_Leave, the text log BuildTraceLog renders from them, the per-thread slices
 * ExtractThreadBlock cuts from that log, and the exception snapshots read back through
 * GetCrashCallStack. The fixture restarts tracing and registers a small routine table built from
 * fixed names, so known ids print as "[$1:N_<name>]" and other ids as plain numbers. Worker
 * threads are parked inside traced routines with latches, so a log can be built while their stacks
 * are live. Helpers split a log on CRLF and count its entry lines, which are the lines starting
 * with "  [x".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/mythread.h"
#include "tracing/mysafetext.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceutils.h"

namespace {

// Row of 50 asterisks that frames each thread's header line in the log; the expected texts below
// rebuild it.
const std::string kStars(50, '*');

// A stand-in for the generated routine table: a few known routines whose
// "enciphered" names are simply "N_" and the trace name.
const std::vector<std::string>& KnownNames() {
  // Built once on first use; the order here does not matter, because KnownIndex numbers the ids in
  // sorted order.
  static const std::vector<std::string> names = {
      "TestTracer_AOuter", "TestTracer_AInner", "TestTracer_BOnly",
      "TestTracer_Raise1", "TestTracer_Raise2", "TestTracer_Raise3",
      "TestTracer_Outer1", "TestTracer_Outer2", "TestTracer_Main"};
  return names;
}

// Maps each known id to a dense index in ascending id order, which is what the index callback
// hands out. The first loop inserts the keys, so two names with the same id would collapse into
// one. The second loop numbers them in map order, so ids sorting as 5, 9, 40 would get 0, 1, 2.
const std::map<int64_t, int32_t>& KnownIndex() {
  static const std::map<int64_t, int32_t> index = [] {
    std::map<int64_t, int32_t> m;
    for (const auto& n : KnownNames()) m[MyTraceId(n.c_str())] = 0;
    int32_t i = 0;
    for (auto& [id, k] : m) k = i++;
    return m;
  }();
  return index;
}

// Index callback: -1 asks for the number of distinct known ids, and Profiling sizes its expected
// table from this. An unknown id answers -1.
int32_t FakeIndex(int64_t id) {
  if (id == -1) return static_cast<int32_t>(KnownIndex().size());
  const auto it = KnownIndex().find(id);
  return it == KnownIndex().end() ? -1 : it->second;
}

// Name callback: a linear scan that hashes each name and answers "N_" plus the matching name. An
// unknown id gets an empty string.
std::string FakeName(int64_t id) {
  for (const auto& n : KnownNames()) {
    if (MyTraceId(n.c_str()) == id) return "N_" + n;
  }
  return {};
}

// The same names as texts of the table's own, as the crash handler reads them.
const char* FakeRawName(int64_t id) {
  static const std::map<int64_t, std::string> names = [] {
    std::map<int64_t, std::string> m;
    for (const auto& n : KnownNames()) m[MyTraceId(n.c_str())] = "N_" + n;
    return m;
  }();
  const auto it = names.find(id);
  return it == names.end() ? nullptr : it->second.c_str();
}

// Expected text of a thread's innermost entry line. The format test shows that each line carries
// the address passed to the Enter of the entry above it, so the innermost line always shows 1.
std::string Top(const std::string& name) { return "  [x0000000000000001] [$1:N_" + name + "]"; }

// Stop followed by Start gives each test a fresh tracer whatever the previous test left. The
// setters undone in TearDown act globally, so any hook a test leaves set would change the logs of
// later tests.
class Tracer : public ::testing::Test {
 protected:
  void SetUp() override {
    MyTrace_Stop();
    MyTrace_Start();
    RegisterRoutineTable(&FakeIndex, &FakeName);
  }
  void TearDown() override {
    SetTraceSystemInfoFn(nullptr);
    SetTraceMapAnnotationFn(nullptr);
    SetTraceDumpMainStackFn(nullptr);
    SetTraceAssertHandler(nullptr);
    RegisterRoutineTable(nullptr, nullptr);
    MyTrace_Stop();
  }
};

// A trailing CRLF yields no empty last element, while CRLFs next to each other yield empty
// strings. For example, "a\r\n\r\nb" gives {"a", "", "b"}, which is why the tests can index fixed
// line positions such as lines[5] == "".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// rfind with position 0 is a starts-with test. "  Idle" and header lines are not counted.
int CountEntryLines(const std::string& block) {
  int n = 0;
  for (const auto& l : Lines(block)) n += l.rfind("  [x", 0) == 0 ? 1 : 0;
  return n;
}

// ---- Routines the tests run through -----------------------------------------

void Park(std::latch& ready, std::latch& release) {
  // Reports arrival, then blocks, keeping the caller's traced frames on this thread's stack until
  // the test releases it.
  ready.count_down();
  release.wait();
}

// noinline keeps AInner and AOuter as separate frames, so the AOuter entry line carries a real
// call site, which the first test checks is nonzero.
[[gnu::noinline]] void AInner(std::latch& ready, std::latch& release) {
  MY_TRACE("TestTracer_AInner");
  Park(ready, release);
}
[[gnu::noinline]] void AOuter(std::latch& ready, std::latch& release) {
  MY_TRACE("TestTracer_AOuter");
  AInner(ready, release);
}
[[gnu::noinline]] void BOnly(std::latch& ready, std::latch& release) {
  MY_TRACE("TestTracer_BOnly");
  Park(ready, release);
}

// Being atomic, sink cannot be folded away by the compiler, so the throws stay conditional at run
// time. The increments after the calls are never reached because each call throws.
std::atomic<int> sink{0};

[[gnu::noinline]] void Raise3() {
  MY_TRACE("TestTracer_Raise3");
  if (sink.load() >= 0) throw std::runtime_error("deep");
}
[[gnu::noinline]] void Raise2() {
  MY_TRACE("TestTracer_Raise2");
  Raise3();
  sink++;
}
[[gnu::noinline]] void Raise1() {
  MY_TRACE("TestTracer_Raise1");
  Raise2();
  sink++;
}

// Each instantiation is its own function and so its own throw site; the snapshot tests rely on
// these sites being distinct, or on the same one being shared.
template <int K>
[[gnu::noinline]] void ThrowFrom() {
  throw std::out_of_range("site " + std::to_string(K + sink.load()));
}

[[gnu::noinline]] void Outer1() {
  MY_TRACE("TestTracer_Outer1");
  ThrowFrom<0>();
}
[[gnu::noinline]] void Outer2() {
  MY_TRACE("TestTracer_Outer2");
  ThrowFrom<0>();
}

// ---- Tests --------------------------------------------------------------------

TEST_F(Tracer, TwoThreadsKeepTheirStacksApart) {
  // ready counts down once per worker, so the log below is built only after both workers sit
  // parked inside their traced routines.
  MY_TRACE("TestTracer_Main");
  std::latch ready(2), release(1);
  std::atomic<uint32_t> tidA{0}, tidB{0};
  std::thread a([&] {
    tidA = MyPlatform_ThreadId();
    AOuter(ready, release);
  });
  std::thread b([&] {
    tidB = MyPlatform_ThreadId();
    BOnly(ready, release);
  });
  ready.wait();
  const std::string log = BuildTraceLog(false);
  release.count_down();
  a.join();
  b.join();

  // The main thread's block must hold exactly its one entry, with none of the workers' entries
  // mixed in.
  const std::string main = ExtractThreadBlock(MyPlatform_MainThreadId(), log);
  EXPECT_NE(main.find("* MAIN THREAD (#" + std::to_string(MyPlatform_MainThreadId()) + ")"),
            std::string::npos);
  EXPECT_NE(main.find(Top("TestTracer_Main")), std::string::npos);
  EXPECT_EQ(CountEntryLines(main), 1);

  // Block layout from ExtractThreadBlock: 0 is the crash header, 1 is empty, 2 and 4 are stars, 3
  // is the thread header, 5 is empty, and 6 onward are entries with the innermost entry first.
  const auto blockA = Lines(ExtractThreadBlock(tidA, log));
  ASSERT_GE(blockA.size(), 8u);
  EXPECT_EQ(blockA[3], "* THREAD (#" + std::to_string(tidA) + ")");
  EXPECT_EQ(blockA[6], Top("TestTracer_AInner"));
  EXPECT_EQ(blockA[7].substr(0, 4), "  [x");
  // An entry line is "  [x", then 16 hex digits, then "] " and the routine text, so substr(4, 16)
  // is the address and substr(20) is the rest.
  EXPECT_NE(blockA[7].substr(4, 16), "0000000000000000");  // the call site inside AOuter
  EXPECT_EQ(blockA[7].substr(20), "] [$1:N_TestTracer_AOuter]");
  EXPECT_EQ(CountEntryLines(ExtractThreadBlock(tidA, log)), 2);

  const std::string blockB = ExtractThreadBlock(tidB, log);
  EXPECT_NE(blockB.find(Top("TestTracer_BOnly")), std::string::npos);
  EXPECT_EQ(CountEntryLines(blockB), 1);

  // Both records went with their last leave.
  const std::string after = BuildTraceLog(false);
  EXPECT_EQ(after.find("* THREAD"), std::string::npos);
  EXPECT_EQ(CountEntryLines(after), 1);
}

// A thread that left all its routines and enters again is listed after the
// threads that entered meanwhile.
// The crash handler's trace, made without a lock or an allocation, is the
// trace log itself (no annotation is set); with the tracer's lock held by
// another thread it does not wait: it shows the main thread's stack alone.
TEST_F(Tracer, TheCrashHandlersTraceIsTheTraceLogAndWaitsForNoLock) {
  // The third callback supplies raw char pointers, which the crash path reads instead of the
  // string-returning name callback.
  RegisterRoutineTable(&FakeIndex, &FakeName, &FakeRawName);
  SetTraceThreadName(nullptr, "main-name");
  MY_TRACE("TestTracer_Main");
  std::latch ready(2), release(1);
  std::atomic<uint32_t> tidA{0};
  std::thread a([&] {
    tidA = MyPlatform_ThreadId();
    AOuter(ready, release);
  });
  std::thread b([&] {
    SetTraceThreadName("TTest", "b");
    BOnly(ready, release);
  });
  ready.wait();
  // TSafeText writes into caller-supplied fixed storage; making the buffers static keeps 64 KiB
  // off the test thread's stack.
  static char traceBuffer[1 << 16], nameBuffer[256];
  TSafeText trace(traceBuffer, sizeof traceBuffer), name(nameBuffer, sizeof nameBuffer);
  MyTrace_CrashTexts(trace, name);
  // Both texts are taken while the workers are still parked, so they describe the same stack
  // state.
  EXPECT_EQ(std::string(trace.Data(), trace.Size()), BuildTraceLog(false));
  EXPECT_EQ(std::string(name.Data(), name.Size()), GetTraceThreadName(MyPlatform_MainThreadId()));
  EXPECT_FALSE(std::string(name.Data(), name.Size()).empty());

  // An annotation that waits keeps the lock with the thread building a log.
  static std::latch* inLock = nullptr;
  static std::latch* leave = nullptr;
  std::latch entered(1), letGo(1);
  inLock = &entered;
  leave = &letGo;
  SetTraceMapAnnotationFn([](const std::string&) {
    if (inLock != nullptr) {
      inLock->count_down();
      inLock = nullptr;
      leave->wait();
    }
    return std::string();
  });
  // The holder's log build reaches the annotation while it holds the tracer's lock and stays
  // blocked there until letGo counts down.
  std::thread holder([] { (void)BuildTraceLog(false); });
  entered.wait();
  TSafeText held(traceBuffer, sizeof traceBuffer);
  TSafeText heldName(nameBuffer, sizeof nameBuffer);
  // Runs while the lock is held, so it must return without waiting. The result keeps the main
  // thread's stack and leaves out thread A's block.
  MyTrace_CrashTexts(held, heldName);
  // The holder is freed before it is joined; otherwise the join would wait forever.
  letGo.count_down();
  holder.join();
  release.count_down();
  a.join();
  b.join();
  const std::string text(held.Data(), held.Size());
  EXPECT_NE(text.find("* MAIN THREAD (#" + std::to_string(MyPlatform_MainThreadId()) + ")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(Top("TestTracer_Main")), std::string::npos) << text;
  EXPECT_EQ(text.find("* THREAD (#" + std::to_string(tidA.load()) + ")"), std::string::npos)
      << text;
}

// A enters and leaves, which drops its record; B then enters; A enters again afterwards and gets a
// new record. The latches force this order.
TEST_F(Tracer, AThreadThatEntersAgainComesLast) {
  std::latch aLeft(1), bIn(1), aBack(1), release(1);
  std::atomic<uint32_t> tidA{0}, tidB{0};
  std::thread a([&] {
    tidA = MyPlatform_ThreadId();
    MyTrace_Enter(MyTraceId("TestTracer_AOuter"), 0);
    MyTrace_Leave(MyTraceId("TestTracer_AOuter"));
    aLeft.count_down();
    bIn.wait();
    MyTrace_Enter(MyTraceId("TestTracer_AInner"), 0);
    aBack.count_down();
    release.wait();
    MyTrace_Leave(MyTraceId("TestTracer_AInner"));
  });
  std::thread b([&] {
    tidB = MyPlatform_ThreadId();
    aLeft.wait();
    MyTrace_Enter(MyTraceId("TestTracer_BOnly"), 0);
    bIn.count_down();
    release.wait();
    MyTrace_Leave(MyTraceId("TestTracer_BOnly"));
  });
  aBack.wait();
  const std::string log = BuildTraceLog(false);
  release.count_down();
  a.join();
  b.join();
  const size_t atA = log.find("* THREAD (#" + std::to_string(tidA) + ")");
  const size_t atB = log.find("* THREAD (#" + std::to_string(tidB) + ")");
  ASSERT_NE(atA, std::string::npos) << log;
  ASSERT_NE(atB, std::string::npos) << log;
  // B's block must come first, because A's record was made again after B's.
  EXPECT_LT(atB, atA) << log;
  EXPECT_NE(log.find(Top("TestTracer_AInner"), atA), std::string::npos) << log;
}

// Eight workers each run 2000 rounds, entering to a depth of 1 to 7 and then leaving in reverse,
// while the main thread builds 200 logs. Ids t*100+d never overlap between threads. For t = 3 and
// round 5, the depth is 1 + 8 % 7 = 2.
TEST_F(Tracer, ManyThreadsEnterAndLeaveWhileLogsAreBuilt) {
  constexpr int kThreads = 8;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([t] {
      for (int round = 0; round < 2000; ++round) {
        const int depth = 1 + (round + t) % 7;
        for (int d = 0; d < depth; ++d) MyTrace_Enter(t * 100 + d, 0);
        if (round % 50 == 0) SetTraceThreadName("TWorker", std::to_string(t));
        for (int d = depth - 1; d >= 0; --d) MyTrace_Leave(t * 100 + d);
      }
    });
  }
  size_t longest = 0;
  // Odd and even passes alternate the flag, so both log forms are built during the churn.
  for (int i = 0; i < 200; ++i) longest = std::max(longest, BuildTraceLog(i % 2 == 0).size());
  for (auto& w : workers) w.join();
  EXPECT_GT(longest, 0u);
  // Every record went with its thread's last leave; the main thread stayed idle.
  const std::string after = BuildTraceLog(false);
  EXPECT_EQ(after.find("* THREAD"), std::string::npos);
  EXPECT_NE(after.find("  Idle"), std::string::npos);
}

TEST_F(Tracer, TraceLogFormatLineByLine) {
  // The hook receives the 16-digit hex address and its result is appended to that entry line, so "
  // (42)" lands on Outer1's line, which carries the address that Outer2's Enter passed.
  SetTraceMapAnnotationFn([](const std::string& hex) {
    return hex == "00000000000ABCDE" ? std::string(" (42)") : std::string();
  });
  const int64_t m1 = MyTraceId("TestTracer_Outer1");
  const int64_t m2 = MyTraceId("TestTracer_Outer2");
  MyTrace_Enter(m1, 0x1111);
  MyTrace_Enter(m2, 0xABCDE);
  uint32_t tid = 0;
  std::latch ready(1), release(1);
  std::thread w([&] {
    tid = MyPlatform_ThreadId();
    // -77 is unknown to the table, so it prints as its decimal number.
    MyTrace_Enter(-77, 0x2222);
    SetTraceThreadName("TCheckThread", "http://example.com/");
    ready.count_down();
    release.wait();
    MyTrace_Leave(-77);
  });
  ready.wait();
  const std::string log = BuildTraceLog(false);
  // With this hook set and the flag true, the hook's lines go right after the header line.
  SetTraceSystemInfoFn([] { return std::string("Date/Time      : now\r\n"); });
  const std::string withInfo = BuildTraceLog(true);
  release.count_down();
  w.join();
  MyTrace_Leave(m2);
  MyTrace_Leave(m1);

  const std::string pid = std::to_string(MyPlatform_MainThreadId());
  const std::string expected =
      "===== TRACE-LOG =====\r\n"
      "\r\n" +
      kStars + "\r\n* MAIN THREAD (#" + pid + ")\r\n" + kStars +
      "\r\n"
      "\r\n"
      "  [x0000000000000001] [$1:N_TestTracer_Outer2]\r\n"
      "  [x00000000000ABCDE] [$1:N_TestTracer_Outer1] (42)\r\n"
      "\r\n" +
      kStars + "\r\n* THREAD (#" + std::to_string(tid) + ") - " +
      ThreadNameToken("TCheckThread: http://example.com/") + "\r\n" + kStars +
      "\r\n"
      "\r\n"
      "  [x0000000000000001] -77\r\n"
      "\r\n";
  EXPECT_EQ(log, expected);
  // 23 is the length of "===== TRACE-LOG =====\r\n" (21 characters plus CRLF), so the rest of the
  // expected text follows the inserted info line.
  EXPECT_EQ(withInfo, "===== TRACE-LOG =====\r\nDate/Time      : now\r\n" + expected.substr(23));

  // With no entries left, the main thread's block shows "  Idle" instead of entry lines.
  EXPECT_EQ(BuildTraceLog(false), "===== TRACE-LOG =====\r\n\r\n" + kStars +
                                      "\r\n* MAIN THREAD (#" + pid + ")\r\n" + kStars +
                                      "\r\n\r\n  Idle\r\n\r\n");
}

TEST_F(Tracer, RoutineTexts) {
  EXPECT_EQ(GetRoutineText(MyTraceId("TestTracer_Main")), "[$1:N_TestTracer_Main]");
  // Ids missing from the table print as signed decimals, down to INT64_MIN.
  EXPECT_EQ(GetRoutineText(-1234567890123), "-1234567890123");
  EXPECT_EQ(GetRoutineText(INT64_MIN), "-9223372036854775808");
  // Addresses are 16 upper-case hex digits with leading zeros.
  EXPECT_EQ(HexAddress(0), "0000000000000000");
  EXPECT_EQ(HexAddress(0xDEADBEEFull), "00000000DEADBEEF");
  EXPECT_EQ(HexAddress(~0ull), "FFFFFFFFFFFFFFFF");
  RegisterRoutineTable(nullptr, nullptr);  // no table: texts are empty
  EXPECT_EQ(GetRoutineText(MyTraceId("TestTracer_Main")), "");
  MyTrace_Stop();
  // Once stopped, both routine texts and whole logs are empty.
  EXPECT_EQ(GetRoutineText(1), "");
  EXPECT_EQ(BuildTraceLog(true), "");
}

TEST_F(Tracer, HundredAndOneNestedCallsKeepTheFirstHundred) {
  // Enters 101 entries, ids 1000 to 1100. The 101st entry, 1100, is not recorded, so 1099 is the
  // innermost entry shown.
  for (int64_t i = 0; i <= 100; ++i) MyTrace_Enter(1000 + i, 0);
  const std::string deep = BuildTraceLog(false);
  EXPECT_EQ(CountEntryLines(deep), 100);
  EXPECT_NE(deep.find("  [x0000000000000001] 1099\r\n"), std::string::npos);
  EXPECT_EQ(deep.find("1100"), std::string::npos);
  // Leaving 1100 must not pop 1099, so the log stays exactly as it was.
  MyTrace_Leave(1100);  // the dropped entry leaves without effect
  EXPECT_EQ(BuildTraceLog(false), deep);
  for (int64_t i = 99; i >= 0; --i) MyTrace_Leave(1000 + i);
  EXPECT_NE(BuildTraceLog(false).find("  Idle\r\n"), std::string::npos);

  // The same on a worker, whose record then goes away.
  std::thread w([] {
    // The worker leaves all 101 ids, 1100 included, and its record is gone once it finishes.
    for (int64_t i = 0; i <= 100; ++i) MyTrace_Enter(1000 + i, 0);
    EXPECT_EQ(CountEntryLines(BuildTraceLog(false)), 100);
    for (int64_t i = 100; i >= 0; --i) MyTrace_Leave(1000 + i);
  });
  w.join();
  EXPECT_EQ(BuildTraceLog(false).find("* THREAD"), std::string::npos);
}

// Each level notes how many entries its thread's block shows once the
// deeper levels have returned.
[[gnu::noinline]] void Recurse(int level, int deepest, uint32_t tid, std::vector<int>& seen) {
  MY_TRACE("TestTracer_Recurse");
  if (level < deepest) Recurse(level + 1, deepest, tid, seen);
  seen[static_cast<size_t>(level)] = CountEntryLines(ExtractThreadBlock(tid, BuildTraceLog(false)));
}

TEST_F(Tracer, RecursionPastTheStackKeepsItConsistent) {
  // The same routine past the last entry: its deeper leaves must not pop
  // the entries of the levels still running.
  for (const bool onWorker : {false, true}) {
    SCOPED_TRACE(onWorker ? "worker" : "main");
    constexpr int kDeepest = 150;
    std::vector<int> seen(kDeepest + 1, -1);
    // The thread id is read inside run, so it names whichever thread does the recursing.
    const auto run = [&] { Recurse(1, kDeepest, MyPlatform_ThreadId(), seen); };
    if (onWorker)
      std::thread(run).join();
    else
      run();
    // Levels beyond the depth limit see a full stack, so they expect kMyTraceDepth. If the limit
    // is 100, level 120 expects 100 and level 50 expects 50.
    for (int level = 1; level <= kDeepest; ++level)
      ASSERT_EQ(seen[static_cast<size_t>(level)], std::min(level, kMyTraceDepth)) << level;
    const std::string after = BuildTraceLog(false);
    EXPECT_NE(after.find("  Idle"), std::string::npos);
    EXPECT_EQ(after.find("* THREAD"), std::string::npos);
  }
}

TEST_F(Tracer, LeaveThatDoesNotMatchIsIgnored) {
  MyTrace_Enter(5, 0);
  // The id does not match the innermost entry, so entry 5 stays.
  MyTrace_Leave(6);
  EXPECT_NE(BuildTraceLog(false).find("  [x0000000000000001] 5\r\n"), std::string::npos);
  MyTrace_Leave(5);
  static std::vector<std::string> asserts;
  asserts.clear();
  SetTraceAssertHandler([](const std::string& text) { asserts.push_back(text); });
  // Here a leave comes on a thread with no record. Instead of changing the stack, it reports
  // "Error: MyTrace_Leave" through the assert handler, which is reached through a static because
  // the lambda captures nothing.
  std::thread([] { MyTrace_Leave(7); }).join();
  EXPECT_EQ(asserts, std::vector<std::string>{"Error: MyTrace_Leave"});
}

TEST_F(Tracer, ThreadNames) {
  SetTraceThreadName(nullptr, "Main");
  EXPECT_EQ(GetTraceThreadName(MyPlatform_MainThreadId()), ThreadNameToken("Main"));

  std::string named, unnamed, nil, beforeRecord, afterLeave;
  std::thread([&] {
    // Naming has an effect only while the thread has a record, and the name goes away with the
    // record.
    SetTraceThreadName("TCheckThread", "x");  // no record yet: nothing happens
    beforeRecord = GetTraceThreadName(MyPlatform_ThreadId());
    MyTrace_Enter(1, 0);
    SetTraceThreadName("TCheckThread", "http://example.com/a b");
    named = GetTraceThreadName(MyPlatform_ThreadId());
    SetTraceThreadName("TLogThread", "");
    unnamed = GetTraceThreadName(MyPlatform_ThreadId());
    SetTraceThreadName(nullptr, "");
    nil = GetTraceThreadName(MyPlatform_ThreadId());
    MyTrace_Leave(1);
    afterLeave = GetTraceThreadName(MyPlatform_ThreadId());
  }).join();
  EXPECT_EQ(beforeRecord, "");
  EXPECT_EQ(afterLeave, "");

  // The token is "[$2:" + check-sum encoding of the scrambled text + "]".
  const auto decode = [](const std::string& token) {
    EXPECT_EQ(token.substr(0, 4), "[$2:");
    EXPECT_EQ(token.back(), ']');
    // The check-sum decode runs first, then TraceScramble with ThreadNameKey undoes the
    // scrambling; the token's 4-character prefix and closing bracket are cut off before that.
    return TraceScramble(TraceDecodeWithCheckSum(token.substr(4, token.size() - 5)), ThreadNameKey);
  };
  EXPECT_EQ(decode(named), "TCheckThread: http://example.com/a b");
  EXPECT_EQ(decode(unnamed), "TLogThread");
  // With a null class and an empty name, the decoded name is "TThread"; with an empty name only,
  // it is the class alone.
  EXPECT_EQ(decode(nil), "TThread");
  EXPECT_EQ(decode(GetTraceThreadName(MyPlatform_MainThreadId())), "Main");
}

TEST_F(Tracer, UnwoundRoutinesStayInTheCrashCallStack) {
  std::string crash, present;
  uint32_t tid = 0;
  uint64_t inHandler = 1, afterHandler = 1;
  std::thread([&] {
    tid = MyPlatform_ThreadId();
    try {
      Raise1();
    } catch (const std::exception&) {
      // Nonzero only while an exception is being handled; after the catch block ends it reads 0.
      inHandler = MyTrace_CurrentExceptionAddress();
      // Taken in the handler, after the traced frames have unwound, so it comes from the snapshot
      // made at the throw.
      crash = GetCrashCallStack(tid);
      present = BuildTraceLog(false);
    }
    afterHandler = MyTrace_CurrentExceptionAddress();
  }).join();

  EXPECT_NE(inHandler, 0u);
  EXPECT_EQ(afterHandler, 0u);
  // The routines have left the stack, so the thread has no record now ...
  EXPECT_EQ(present.find("(#" + std::to_string(tid) + ")"), std::string::npos);
  // ... but the report shows them as they were at the throw.
  const auto lines = Lines(crash);
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], "===== CRASH-CALLSTACK =====");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], kStars);
  EXPECT_EQ(lines[3], "* THREAD (#" + std::to_string(tid) + ")");
  EXPECT_EQ(lines[4], kStars);
  EXPECT_EQ(lines[6], Top("TestTracer_Raise3"));
  EXPECT_EQ(lines[7].substr(20), "] [$1:N_TestTracer_Raise2]");
  EXPECT_EQ(lines[8].substr(20), "] [$1:N_TestTracer_Raise1]");
  EXPECT_NE(lines[7].substr(4, 16), "0000000000000000");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "===== TRACE-LOG =====");  // then the whole snapshot
}

TEST_F(Tracer, ThrowInsideTheRuntimeIsSeen) {
  std::string crash;
  try {
    MY_TRACE("TestTracer_Main");
    std::vector<int> v;
    // Indexing an empty vector at sink + 3 always throws out_of_range from inside the library, and
    // that throw must still leave a snapshot.
    sink += v.at(static_cast<size_t>(sink.load() + 3));
  } catch (const std::out_of_range&) {
    crash = GetCrashCallStack(MyPlatform_MainThreadId());
  }
  EXPECT_EQ(crash.rfind("===== CRASH-CALLSTACK =====\r\n", 0), 0u);
  EXPECT_NE(crash.find(Top("TestTracer_Main")), std::string::npos);
}

using Thrower = void (*)();
// Seven functions with distinct throw sites, used as the additional raises.
const Thrower kThrowers[] = {&ThrowFrom<1>, &ThrowFrom<2>, &ThrowFrom<3>, &ThrowFrom<4>,
                             &ThrowFrom<5>, &ThrowFrom<6>, &ThrowFrom<7>};

// Raises one exception, and while it is handled raises `others` more from
// distinct places; answers whether the first one's snapshot is still there.
bool FirstSnapshotSurvives(int others) {
  try {
    ThrowFrom<0>();
  } catch (const std::exception&) {
    const uint64_t first = MyTrace_CurrentExceptionAddress();
    for (int k = 0; k < others; ++k) {
      try {
        kThrowers[k]();
      } catch (const std::exception&) {
        EXPECT_NE(MyTrace_CurrentExceptionAddress(), first);
      }
    }
    EXPECT_EQ(MyTrace_CurrentExceptionAddress(), first);  // the handled one again
    return GetCrashCallStack(MyPlatform_ThreadId()).rfind("===== CRASH-CALLSTACK =====", 0) == 0;
  }
  return false;
}

TEST_F(Tracer, SevenSnapshotsAreKept) {
  EXPECT_TRUE(FirstSnapshotSurvives(6));
  ClearExceptionSnapshots();
  EXPECT_FALSE(FirstSnapshotSurvives(7));  // the eighth drops the oldest
}

// Outer1 and Outer2 both throw from ThrowFrom<0>, so their exceptions share one throw place.
TEST_F(Tracer, SameThrowPlaceKeepsOneSnapshot) {
  std::string second, third;
  try {
    Outer1();
  } catch (const std::exception&) {
  }
  try {
    Outer2();
  } catch (const std::exception&) {
    second = GetCrashCallStack(MyPlatform_ThreadId());
  }
  // The snapshot of the first exception, which ordinary code handled, is
  // replaced by the second one's: the report shows the stack of its own raise.
  EXPECT_NE(second.find("N_TestTracer_Outer2"), std::string::npos);
  EXPECT_EQ(second.find("N_TestTracer_Outer1"), std::string::npos);

  // After clearing, the same throw place makes a fresh snapshot again.
  ClearExceptionSnapshots();
  try {
    Outer2();
  } catch (const std::exception&) {
    third = GetCrashCallStack(MyPlatform_ThreadId());
  }
  EXPECT_NE(third.find("N_TestTracer_Outer2"), std::string::npos);
}

TEST_F(Tracer, ExtractThreadBlock) {
  const std::string text =
      "===== TRACE-LOG =====\r\n\r\n" + kStars + "\r\n* MAIN THREAD (#10)\r\n" + kStars +
      "\r\n\r\n  Idle\r\n\r\n" + kStars + "\r\n* THREAD (#12) - [$2:x]\r\n" + kStars +
      "\r\n\r\n  [x0000000000000001] 5\r\n\r\n" + kStars + "\r\n* THREAD (#13)\r\n" + kStars +
      "\r\n\r\n  [x0000000000000001] 6\r\n\r\n";
  // A block runs from its stars line to the next thread's stars line. The log header becomes the
  // crash header, and one more CRLF is added at the end.
  EXPECT_EQ(ExtractThreadBlock(12, text), "===== CRASH-CALLSTACK =====\r\n\r\n" + kStars +
                                              "\r\n* THREAD (#12) - [$2:x]\r\n" + kStars +
                                              "\r\n\r\n  [x0000000000000001] 5\r\n\r\n\r\n");
  // The last block runs to the end of the text.
  EXPECT_EQ(ExtractThreadBlock(13, text), "===== CRASH-CALLSTACK =====\r\n\r\n" + kStars +
                                              "\r\n* THREAD (#13)\r\n" + kStars +
                                              "\r\n\r\n  [x0000000000000001] 6\r\n\r\n\r\n");
  // An unknown id or an empty text gives an empty result.
  EXPECT_EQ(ExtractThreadBlock(1, text), "");
  EXPECT_EQ(ExtractThreadBlock(12, ""), "");
}

TEST_F(Tracer, Profiling) {
  const int64_t known = MyTraceId("TestTracer_BOnly");
  MyTrace_Enter(known, 0);  // entered before profiling: not timed
  EXPECT_TRUE(GetTraceProfile().empty());
  EnableProfiling();
  ASSERT_TRUE(TraceProfilingOn());
  // This leave ends a call entered before profiling started, so it adds no calls.
  MyTrace_Leave(known);
  for (int i = 0; i < 3; ++i) {
    MyTrace_Enter(known, 0);
    // 424242 is not in the table, so its three calls are counted nowhere; the sum of all calls
    // stays 3.
    MyTrace_Enter(424242, 0);  // unknown to the table
    MyTrace_Leave(424242);
    MyTrace_Leave(known);
  }
  auto profile = GetTraceProfile();
  // The profile has one slot per table index, and its size is the answer FakeIndex gives for -1.
  ASSERT_EQ(profile.size(), KnownIndex().size());
  const auto& entry = profile[static_cast<size_t>(FakeIndex(known))];
  EXPECT_EQ(entry.id, known);
  EXPECT_EQ(entry.calls, 3u);
  EXPECT_GE(entry.totalMs, entry.maxMs);
  uint64_t calls = 0;
  for (const auto& e : profile) calls += e.calls;
  EXPECT_EQ(calls, 3u);

  ResetProfile();
  profile = GetTraceProfile();
  // After a reset every slot has zero calls and id 0.
  EXPECT_TRUE(std::all_of(profile.begin(), profile.end(),
                          [](const TTraceProfileEntry& e) { return e.calls == 0 && e.id == 0; }));
}

TEST_F(Tracer, ProfilingNeedsARoutineTable) {
  // Without a table there are no indices to time, so enabling profiling has no effect.
  RegisterRoutineTable(nullptr, nullptr);
  EnableProfiling();
  EXPECT_FALSE(TraceProfilingOn());
  EXPECT_TRUE(GetTraceProfile().empty());
}

TEST_F(Tracer, DumpRequestIsServedAtTheMainThreadsNextHook) {
  static std::atomic<int> dumps{0};
  dumps = 0;
  SetTraceDumpMainStackFn([] { dumps++; });
  // Set here on the main thread; the request is only served by one of the main thread's own enter
  // or leave hooks, which then clears the flag.
  DumpMainStackRequested = true;
  std::thread([] {
    MyTrace_Enter(1, 0);
    MyTrace_Leave(1);
  }).join();
  EXPECT_EQ(dumps.load(), 0);  // only the main thread serves it
  MyTrace_Enter(1, 0);
  MyTrace_Leave(1);
  EXPECT_EQ(dumps.load(), 1);
  EXPECT_FALSE(DumpMainStackRequested.load());
}

TEST_F(Tracer, NothingIsRecordedWhileStopped) {
  MyTrace_Stop();
  // Entries made while stopped are dropped, and the log and crash stack are both empty.
  MyTrace_Enter(1, 0);
  EXPECT_EQ(BuildTraceLog(false), "");
  EXPECT_EQ(GetCrashCallStack(MyPlatform_ThreadId()), "");
  MyTrace_Leave(1);
  MyTrace_Start();
  // Start is idempotent: after two starts the main thread shows as idle with no stale entry.
  MyTrace_Start();  // a second start changes nothing
  EXPECT_NE(BuildTraceLog(false).find("  Idle"), std::string::npos);
}

}  // namespace
