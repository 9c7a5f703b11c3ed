#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "foundation/mythread.h"
#include "foundation/mytool.h"

namespace {

std::atomic<uint64_t> fakeNow{1000};
uint64_t FakeTicks() { return fakeNow.load(); }

}  // namespace

TEST(Timeout, ArmingRulesAgainstAFakeClock) {
  struct Case {
    bool seconds;
    int32_t n;
    int64_t span;
  } cases[] = {
      {true, 0, 120000},
      {true, -5, 120000},
      {true, 1, 1000},
      {false, 0, 500},
      {false, -1, 500},
      {false, 1, 1},
      // n x 1000 must not overflow 32 bits.
      {true, 3000000, 3000000000LL},
  };
  for (const auto& c : cases) {
    fakeNow = 1000;
    TMyTimeout t(&FakeTicks);
    if (c.seconds) {
      t.SetSeconds(c.n);
    } else {
      t.SetMilliseconds(c.n);
    }
    EXPECT_EQ(t.Deadline(), 1000 + c.span) << c.seconds << " " << c.n;
    fakeNow = 1000 + c.span;  // at the deadline: not yet expired
    EXPECT_FALSE(t.IsExpired()) << c.seconds << " " << c.n;
    fakeNow = 1000 + c.span + 1;  // strictly past it
    EXPECT_TRUE(t.IsExpired()) << c.seconds << " " << c.n;
  }
}

TEST(Timeout, NotArmedNeverExpires) {
  fakeNow = 5;
  TMyTimeout t(&FakeTicks);
  fakeNow = UINT64_MAX;
  EXPECT_FALSE(t.IsExpired());
  t.SetMilliseconds(10);
  t.Clear();
  EXPECT_EQ(t.Deadline(), 0);
  EXPECT_FALSE(t.IsExpired());
  // Arming again replaces the deadline.
  fakeNow = 100;
  t.SetSeconds(1);
  t.SetMilliseconds(5);
  EXPECT_EQ(t.Deadline(), 105);
}

TEST(Timeout, ArmedAndTestedFromTwoThreads) {
  TMyTimeout t;  // the real clock
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; i < 200000; ++i) {
      t.SetSeconds(60);
      t.Clear();
    }
    t.SetSeconds(60);
    stop = true;
  });
  int64_t tests = 0;
  while (!stop) {
    EXPECT_FALSE(t.IsExpired());
    ++tests;
  }
  worker.join();
  EXPECT_GT(tests, 0);
  EXPECT_NE(t.Deadline(), 0);
  EXPECT_FALSE(t.IsExpired());
}

TEST(Timeout, RealClockExpiresStrictlyAfterTheSpan) {
  TMyTimeout t;
  t.SetMilliseconds(1);
  // Expiry needs the tick counter past now + 1, so at least 1 ms must pass.
  const auto start = std::chrono::steady_clock::now();
  while (!t.IsExpired()) std::this_thread::yield();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
}

TEST(ToolLock, SameThreadNestsAndOtherThreadWaits) {
  TMyCriticalSection& lock = MyToolLock();
  EXPECT_EQ(&lock, &MyToolLock());
  lock.Enter();
  lock.Enter();  // would deadlock if not re-entrant
  std::atomic<bool> entered{false};
  std::atomic<bool> started{false};
  std::thread other([&] {
    started = true;
    lock.Enter();
    entered = true;
    lock.Leave();
  });
  while (!started) std::this_thread::yield();
  lock.Leave();
  // Still held one level deep: the other thread must not get in.
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(entered);
  }
  lock.Leave();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(ToolLock, LockedLibraryRoutineCallableWhileHeld) {
  std::lock_guard<TMyCriticalSection> guard(MyToolLock());
  // MyUniqueId takes the lock itself.
  EXPECT_FALSE(MyUniqueId("x").empty());
}

TEST(Delay, ProcessesPostedEventsOnTheMainThread) {
  std::unique_ptr<QCoreApplication> app;
  int argc = 1;
  char name[] = "foundation_tests";
  char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);
  for (int32_t n : {0, -1, 3}) {
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    const auto start = std::chrono::steady_clock::now();
    MyDelay(n);
    EXPECT_TRUE(fired) << n;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(n < 1 ? 1 : n));
  }
}

// A wait begun while the loop hands out its posted events (a queued close)
// still sees the events posted before it, as a check's first bookmark.
TEST(WaitFor, InsideAQueuedCallTheEventsPostedBeforeItArrive) {
  std::unique_ptr<QCoreApplication> app;
  int argc = 1;
  char name[] = "foundation_tests";
  char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);
  QObject target;
  bool arrived = false;
  bool waited = false;
  bool finished = false;
  QMetaObject::invokeMethod(
      &target,
      [&] {
        waited = MyWaitFor([&] { return arrived; }, 5000);
        finished = true;
      },
      Qt::QueuedConnection);
  QMetaObject::invokeMethod(
      &target, [&] { arrived = true; }, Qt::QueuedConnection);
  MyWaitFor([&] { return finished; }, 10000);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(waited);
}

TEST(Delay, OnAWorkerThreadOnlyWaits) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    MyDelay(2);
    done = true;
  });
  t.join();
  EXPECT_TRUE(done);
}

TEST(ThreadSafe, BooleanAndListUnderTheirLocks) {
  TMyThreadSafeBoolean flag;
  EXPECT_FALSE(flag.Value());
  TMyThreadSafeStringList list;
  std::thread setter([&] {
    for (int i = 0; i < 1000; ++i) {
      list.Lock();
      list.List().Add("w");
      list.Unlock();
    }
    flag.SetValue(true);
  });
  for (int i = 0; i < 1000; ++i) {
    list.Lock();
    list.List().Add("m");
    list.Unlock();
  }
  while (!flag.Value()) std::this_thread::yield();
  setter.join();
  list.Lock();
  list.Lock();  // re-entrant
  EXPECT_EQ(list.List().Count(), 2000);
  list.Unlock();
  list.Unlock();
}
