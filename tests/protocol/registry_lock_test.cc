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
  std::lock_guard outer(RegistryLock());
  {
    std::lock_guard inner(RegistryLock());
    RegistryLock().AssertHeld();
  }
  // Leaving the inner hold keeps the outer one.
  RegistryLock().AssertHeld();
}

TEST(RegistryLockTest, AssertHeldFailsWithoutTheLockAndOnAnotherThread) {
  EXPECT_DEATH(RegistryLock().AssertHeld(), "RegistryLock is not held");
  std::unique_lock held(RegistryLock());
  EXPECT_DEATH(std::thread([] { RegistryLock().AssertHeld(); }).join(), "RegistryLock is not held");
  held.unlock();
  EXPECT_DEATH(RegistryLock().AssertHeld(), "RegistryLock is not held");
}
#endif

}  // namespace
}  // namespace grevik
