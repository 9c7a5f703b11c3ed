#include <gtest/gtest.h>

#include <thread>

#include "platform/myclock.h"
#include "platform/mythread.h"

TEST(PlatformThread, MainThreadIsTheProcessThread) {
  EXPECT_TRUE(MyPlatform_IsMainThread());
  bool other = true;
  uint32_t otherId = 0;
  std::thread t([&] {
    other = MyPlatform_IsMainThread();
    otherId = MyPlatform_ThreadId();
  });
  t.join();
  EXPECT_FALSE(other);
  EXPECT_NE(otherId, MyPlatform_ThreadId());
}

TEST(PlatformClock, TicksNeverGoBack) {
  uint64_t a = MyPlatform_TickCount64();
  uint64_t b = MyPlatform_TickCount64();
  EXPECT_GE(b, a);
  EXPECT_GT(a, 0u);
}
