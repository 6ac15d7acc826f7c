#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace grevik {
namespace {

// The named mutex belongs to the thread that took it: a second thread stands for a second
// process.
TEST(InstanceLockTest, OneHolderAtATime) {
  const std::string name = "Local\\GrevikTest" + std::to_string(std::random_device{}());
  InstanceLock first(name);
  EXPECT_EQ(first.FileName(), name);
  ASSERT_TRUE(first.Wait(0));
  bool second_got = true;
  std::thread([&] {
    InstanceLock second(name);
    second_got = second.Wait(100);
  }).join();
  EXPECT_FALSE(second_got);
  EXPECT_TRUE(first.Release());
  std::thread([&] {
    InstanceLock second(name);
    second_got = second.Wait(100);
    second.Release();
  }).join();
  EXPECT_TRUE(second_got);
}

// A holder that ends without releasing leaves the mutex abandoned; the next one gets it.
TEST(InstanceLockTest, AnAbandonedMutexIsTaken) {
  const std::string name = "Local\\GrevikTest" + std::to_string(std::random_device{}());
  InstanceLock waiting(name);
  std::thread([&] {
    InstanceLock holder(name);
    ASSERT_TRUE(holder.Wait(0));
  }).join();
  EXPECT_TRUE(waiting.Wait(1000));
  waiting.Release();
}

}  // namespace
}  // namespace grevik
