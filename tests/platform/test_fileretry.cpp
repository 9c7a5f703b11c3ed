/*
 * Exercises the retrying file load and save through hooks that record every wait in milliseconds,
 * count attempts through Enter, and track nesting through Enter and Leave. A nonzero depth during
 * a wait shows that the wait fell inside an attempt. Each call to CountingHooks resets the shared
 * globals, so each expectation reflects only the most recent retrying call. The cases cover loads
 * and saves that keep failing, names refused before any attempt, and a size limit that refuses a
 * file without retrying.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/myfileretry.h"
#include "tests/support/testsupport.h"

namespace {

// What the hooks saw: the waits, the attempts, and whether a wait ever came
// while an attempt held the caller's lock.
std::vector<int32_t> waits;
int attempts = 0;
int depth = 0;
// Sticky: once any wait sees a nonzero depth it stays true until the next CountingHooks.
bool waitedInside = false;

// The lambdas capture nothing and reach the globals above, so the counters must be cleared here
// before each retrying call.
TMyFileRetryHooks CountingHooks() {
  waits.clear();
  attempts = 0;
  depth = 0;
  waitedInside = false;
  TMyFileRetryHooks hooks;
  hooks.Wait = [](int32_t ms) {
    waits.push_back(ms);
    waitedInside = waitedInside || depth != 0;
  };
  hooks.Enter = [] {
    ++attempts;
    ++depth;
  };
  hooks.Leave = [] { --depth; };
  return hooks;
}

}  // namespace

TEST(FileRetry, LoadsTryThreeTimesOutsideTheLockAndSaveFourTimes) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  std::string data = "stale", error;

  // A folder given as the file name makes every load fail, giving three attempts with waits of 250
  // then 500 ms between them. The stale contents are emptied on failure.
  EXPECT_FALSE(MyPlatform_LoadFileRetrying(dir.File("folder"), data, CountingHooks(), &error));
  EXPECT_EQ(waits, (std::vector<int32_t>{250, 500}));
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(depth, 0);
  EXPECT_FALSE(waitedInside);
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(error.empty());

  error.clear();
  // A save into a missing folder fails on all four attempts. The three waits are 250, 500 and 250
  // ms.
  EXPECT_FALSE(MyPlatform_SaveFileRetrying(dir.File("missing/x"), "x", CountingHooks(), &error));
  EXPECT_EQ(waits, (std::vector<int32_t>{250, 500, 250}));
  EXPECT_EQ(attempts, 4);
  EXPECT_EQ(depth, 0);
  EXPECT_FALSE(waitedInside);
  EXPECT_FALSE(error.empty());

  // A save and load that succeed first time make a single attempt and never wait.
  ASSERT_TRUE(MyPlatform_SaveFileRetrying(dir.File("f"), "content", CountingHooks(), &error));
  EXPECT_TRUE(MyPlatform_LoadFileRetrying(dir.File("f"), data, CountingHooks(), &error));
  EXPECT_EQ(data, "content");
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(attempts, 1);

  // Bytes read into uncleared memory are tried the same way.
  TMyFileBytes raw;
  EXPECT_TRUE(MyPlatform_LoadFileRetrying(dir.File("f"), raw, CountingHooks(), &error));
  EXPECT_EQ(raw.View(), "content");
  EXPECT_EQ(attempts, 1);
  EXPECT_FALSE(MyPlatform_LoadFileRetrying(dir.File("folder"), raw, CountingHooks(), &error));
  EXPECT_EQ(waits, (std::vector<int32_t>{250, 500}));
  EXPECT_EQ(attempts, 3);
  EXPECT_TRUE(raw.empty());
  // The split keeps the first 2 bytes in Lead and the remainder in Rest, so "content" becomes "co"
  // and "ntent".
  TMyFileSplit split(2);
  EXPECT_TRUE(MyPlatform_LoadFileRetrying(dir.File("f"), split, CountingHooks(), &error));
  EXPECT_EQ(split.Lead + "|" + split.Rest, "co|ntent");
  EXPECT_FALSE(MyPlatform_LoadFileRetrying(dir.File("folder"), split, CountingHooks(), &error));
  EXPECT_EQ(attempts, 3);
  EXPECT_TRUE(split.empty());
}

TEST(FileRetry, NamesNoWaitCanCureFailAtOnce) {
  testsupport::TempDir dir;
  struct Case {
    std::string path, error;
  };
  // Each name is refused before any attempt: an empty name, a 256-character component, and a path
  // of over 4100 characters whose character at 200 is replaced by a separator.
  const Case cases[] = {
      {"", "empty file name"},
      {dir.File(std::string(256, 'a')), "too long"},
      {dir.Path() + "/" + std::string(4100, 'b').replace(200, 1, "/"), "too long"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(MyPlatform_SaveFileRetrying(c.path, "x", CountingHooks(), &error));
    EXPECT_TRUE(waits.empty()) << c.path.size();
    // Zero attempts means Enter was never called, so the refusal came before any try.
    EXPECT_EQ(attempts, 0) << c.path.size();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// The size is that of the file as opened; a file over the limit is read not at
// all, and no wait makes it smaller, so it is not tried again.
TEST(FileRetry, ALoadUpToALimitRefusesALargerFileAtOnce) {
  testsupport::TempDir dir;
  std::string error;
  ASSERT_TRUE(MyPlatform_SaveFileRetrying(dir.File("f"), "12345", CountingHooks(), &error));
  const struct {
    int64_t limit;
    bool ok;
  } cases[] = {{5, true}, {6, true}, {4, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    std::string data = "stale";
    bool tooLarge = !c.ok;
    EXPECT_EQ(MyPlatform_LoadFileRetrying(dir.File("f"), data, CountingHooks(), &error, c.limit,
                                          &tooLarge),
              c.ok);
    EXPECT_EQ(tooLarge, !c.ok);
    EXPECT_EQ(data, c.ok ? "12345" : "");
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(attempts, 1);
  }
}
