/*
 * Exercises a lock kept as a file in a configurable folder: how the path is formed, who may hold
 * the lock and when it comes free. The fixture points GREVIK_LOCK_DIR at a fresh folder before a
 * test builds its locks, so the same lock name can be used in several tests.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace grevik {
namespace {

class InstanceLockTest : public ::testing::Test {
 protected:
  InstanceLockTest() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "grevik-lock-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("GREVIK_LOCK_DIR", folder_.c_str(), 1);
  }
  ~InstanceLockTest() override {
    unsetenv("GREVIK_LOCK_DIR");
    std::filesystem::remove_all(folder_);
  }

  std::string folder_;
};

TEST_F(InstanceLockTest, FileIsNamedAfterTheLockInTheConfiguredFolder) {
  EXPECT_EQ(InstanceLockFileName("Global\\PellaroTavrin"), folder_ + "/Global_PellaroTavrin.lock");
  // Both kinds of slash become underscores, which keeps the file directly in the folder whatever
  // the lock name holds.
  EXPECT_EQ(InstanceLockFileName("a/b\\c"), folder_ + "/a_b_c.lock");
  InstanceLock lock("Global\\PellaroTavrin");
  EXPECT_TRUE(std::filesystem::exists(lock.FileName()));

  unsetenv("GREVIK_LOCK_DIR");
  std::string folder = InstanceLockFolder();
  EXPECT_TRUE(folder == "/run/lock" || folder == "/tmp") << folder;
}

TEST_F(InstanceLockTest, OneHolderAtATime) {
  InstanceLock first("name");
  InstanceLock second("name");
  ASSERT_TRUE(first.Wait(0));
  EXPECT_TRUE(first.Wait(0));  // a holder may ask again
  EXPECT_FALSE(second.Wait(0));
  // Nothing releases the first lock during this wait, so it has to run out and return false.
  EXPECT_FALSE(second.Wait(30));
  ASSERT_TRUE(first.Release());
  EXPECT_TRUE(second.Wait(0));
}

TEST_F(InstanceLockTest, ClosingTheHolderFreesTheLock) {
  InstanceLock waiter("name");
  {
    InstanceLock holder("name");
    ASSERT_TRUE(holder.Wait(0));
    EXPECT_FALSE(waiter.Wait(0));
  }
  EXPECT_TRUE(waiter.Wait(0));
}

TEST_F(InstanceLockTest, MissingFolderThrows) {
  setenv("GREVIK_LOCK_DIR", (folder_ + "/missing").c_str(), 1);
  EXPECT_THROW(InstanceLock("name"), std::system_error);
}

}  // namespace
}  // namespace grevik
