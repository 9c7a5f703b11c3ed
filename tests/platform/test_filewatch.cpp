#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/myfilewatch.h"
#include "tests/support/testsupport.h"

namespace {

// Each way another process leaves a file in the folder wakes the wait; the
// wait then sleeps again until the next one.
TEST(FolderWatch, WakesOnEachNewFile) {
  testsupport::TempDir dir;
  TMyFolderWatch watch(dir.Path());
  ASSERT_TRUE(watch.Watching());
  std::ofstream(dir.File("written")) << "1";
  EXPECT_TRUE(watch.Wait(60000));
  std::ofstream(dir.File("elsewhere")) << "2";
  // (a rename that lands in the folder)
  testsupport::TempDir other;
  std::ofstream(other.File("moved")) << "3";
  ASSERT_EQ(std::rename(other.File("moved").c_str(), dir.File("moved").c_str()), 0);
  EXPECT_TRUE(watch.Wait(60000));
  // From another thread while the wait sleeps.
  std::thread writer([&dir] { std::ofstream(dir.File("late")) << "4"; });
  EXPECT_TRUE(watch.Wait(60000));
  writer.join();
}

TEST(FolderWatch, MissingFolderOnlySleeps) {
  testsupport::TempDir dir;
  TMyFolderWatch watch(dir.File("missing"));
  EXPECT_FALSE(watch.Watching());
  EXPECT_FALSE(watch.Wait(0));
}

}  // namespace
