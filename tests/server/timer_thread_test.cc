/*
 * Runs TTimerThread with real threads and checks when its callbacks come and whether the registry
 * lock is held meanwhile. The callbacks are set before Start and record into Calls from the
 * timer's thread, while the test waits for a number of calls. Terminate and WaitFor then end the
 * thread before the records are judged, so that none are added during the checks. The last test
 * leaves the ending to the destructor.
 */
#include "server/timer_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "protocol/lock_probe.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

using std::chrono::milliseconds;

// Collects what each call of OnTimer saw; Wait blocks until there were that many calls.
class Calls {
 public:
  // Both values go in under one lock, so the two lists stay equally long. The waiter is notified
  // after the unlock and does not wake into a held mutex.
  void Add(bool need_lock, bool lock_held) {
    {
      std::lock_guard lock(mutex_);
      need_locks_.push_back(need_lock);
      locks_held_.push_back(lock_held);
    }
    changed_.notify_all();
  }
  // The condition is checked before sleeping, so calls that came earlier count as well, and more
  // than count is fine.
  void Wait(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return need_locks_.size() >= count; });
  }
  // Returns a copy, which the caller can walk through without the mutex.
  std::vector<bool> need_locks() {
    std::lock_guard lock(mutex_);
    return need_locks_;
  }
  std::vector<bool> locks_held() {
    std::lock_guard lock(mutex_);
    return locks_held_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> need_locks_;
  std::vector<bool> locks_held_;
};

class TimerThreadTest : public ::testing::Test {
 protected:
  // The threads hold on to this lock. As a member of the fixture it outlives the ones created in a
  // test body.
  RegistryMutex lock_;
};

TEST_F(TimerThreadTest, CallsOnTimerRepeatedlyUnderRegistryLock) {
  Calls calls;
  TTimerThread thread(lock_, milliseconds(10));
  thread.OnTimer = [&](bool need_lock) { calls.Add(need_lock, RegistryLockHeldElsewhere(lock_)); };
  thread.Start();
  calls.Wait(3);
  thread.Terminate();
  thread.WaitFor();

  for (bool need_lock : calls.need_locks()) EXPECT_FALSE(need_lock);
  for (bool held : calls.locks_held()) EXPECT_TRUE(held);
  EXPECT_TRUE(!RegistryLockHeldElsewhere(lock_));
}

// File work after a cycle must not hold up commands: it runs with RegistryLock free.
TEST_F(TimerThreadTest, CallsAfterTimerAfterEachCycleWithRegistryLockFree) {
  Calls calls;
  std::atomic<int> cycles{0};
  TTimerThread thread(lock_, milliseconds(10));
  thread.OnTimer = [&](bool) { ++cycles; };
  thread.AfterTimer = [&] {
    // The first list of Calls serves another purpose here: it notes whether exactly one cycle came
    // before each call. At the third call cycles is 3 and two entries exist, so 3 == 2 + 1.
    calls.Add(cycles.load() == static_cast<int>(calls.need_locks().size()) + 1,
              RegistryLockHeldElsewhere(lock_));
  };
  thread.Start();
  calls.Wait(3);
  thread.Terminate();
  thread.WaitFor();

  for (bool after_its_cycle : calls.need_locks()) EXPECT_TRUE(after_its_cycle);
  for (bool held : calls.locks_held()) EXPECT_FALSE(held);
}

TEST_F(TimerThreadTest, LogsAnErrorOfOnTimerAndGoesOn) {
  CaptureLog log{CaptureLog::Install::kAsGlobal};
  log.SetDebugLevel(1);
  Calls calls;
  TTimerThread thread(lock_, milliseconds(10));
  thread.OnTimer = [&](bool need_lock) {
    // Recorded before the throw, so that failing cycles count too. The first throws a
    // std::exception, the second a plain int without a message, and the third call shows that the
    // thread survived both.
    calls.Add(need_lock, true);
    const size_t count = calls.need_locks().size();
    if (count == 1) throw std::runtime_error("cycle failed");
    if (count == 2) throw 42;
  };
  thread.Start();
  calls.Wait(3);
  thread.Terminate();
  thread.WaitFor();

  const std::string text = log.Text();
  EXPECT_NE(text.find("> ***** EXCEPTION1 ***** \r\n> Exception1.Message=cycle failed\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("> ***** EXCEPTION1 ***** \r\n> Exception1.Message=Unknown exception\r\n"),
            std::string::npos);
  EXPECT_TRUE(!RegistryLockHeldElsewhere(lock_));
}

TEST_F(TimerThreadTest, TerminateEndsTheWaitWithoutAnotherCycle) {
  bool called = false;
  // With an hour between cycles, the test ends soon only if Terminate interrupts the wait.
  TTimerThread thread(lock_, std::chrono::hours(1));
  thread.OnTimer = [&](bool) { called = true; };
  thread.Start();
  thread.Terminate();
  thread.WaitFor();
  EXPECT_FALSE(called);
}

TEST_F(TimerThreadTest, DestructorWaitsForARunningCycleAndToleratesAThreadNeverStarted) {
  std::atomic<int> entered{0};
  std::atomic<int> left{0};
  std::promise<void> release;
  // A shared future lets cycles that start after the release pass at once.
  std::shared_future<void> released = release.get_future().share();
  {
    TTimerThread never_started(lock_);
    TTimerThread running(lock_, milliseconds(10));
    running.OnTimer = [&](bool) {
      ++entered;
      released.wait();
      ++left;
    };
    running.Start();
    while (entered.load() == 0) std::this_thread::yield();
    // The cycle is still under way when the destructor begins.
    release.set_value();
  }
  EXPECT_GE(entered.load(), 1);
  // More than one cycle may have run, but none may be left halfway once the destructor has
  // returned.
  EXPECT_EQ(left.load(), entered.load());
}

}  // namespace
}  // namespace grevik
