#include "protocol/registry_lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace grevik {
namespace {

#ifdef NDEBUG
TEST(RegistryLockTest, AssertHeldIsCheckedInBuildsWithAssertions) {
  GTEST_SKIP() << "assertions are off in this build";
}
#else
TEST(RegistryLockTest, AssertHeldPassesForTheHolderAtAnyDepth) {
  RegistryMutex lock;
  std::lock_guard outer(lock);
  {
    std::lock_guard inner(lock);
    lock.AssertHeld();
  }
  // Leaving the inner hold keeps the outer one.
  lock.AssertHeld();
}

TEST(RegistryLockTest, AssertHeldFailsWithoutTheLockAndOnAnotherThread) {
  RegistryMutex lock;
  EXPECT_DEATH(lock.AssertHeld(), "RegistryLock is not held");
  std::unique_lock held(lock);
  EXPECT_DEATH(std::thread([&lock] { lock.AssertHeld(); }).join(), "RegistryLock is not held");
  held.unlock();
  EXPECT_DEATH(lock.AssertHeld(), "RegistryLock is not held");
}
#endif

}  // namespace
}  // namespace grevik
