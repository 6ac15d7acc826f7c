/*
 * Checks that the single-instance mutex is captured, refused to a second holder and freed again,
 * and that its name can come from the settings up to a fixed day. The fixture points
 * GREVIK_LOCK_DIR at a fresh folder before a test body runs, and releases the mutex before it
 * deletes that folder. It also puts back the settings file name, which is shared by the whole
 * process.
 */
#include "server/instance_mutex.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/settings.h"

namespace grevik {
namespace {

// Lock files and settings in a folder of the test's own.
class InstanceMutexTest : public ::testing::Test {
 protected:
  InstanceMutexTest() {
    // mkdtemp writes the final name over the XXXXXX, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "grevik-mutex-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("GREVIK_LOCK_DIR", folder_.c_str(), 1);
    saved_ini_ = IniFileName();
  }
  ~InstanceMutexTest() override {
    ReleaseInstanceMutex();
    SetIniFileName(saved_ini_);
    unsetenv("GREVIK_LOCK_DIR");
    std::filesystem::remove_all(folder_);
  }

  std::string folder_;
  std::string saved_ini_;
};

TEST_F(InstanceMutexTest, CaptureHoldsTheMutexUntilReleased) {
  ASSERT_TRUE(CaptureInstanceMutex("Global\\Test", false));
  TSimpleMutex other("Global\\Test");
  EXPECT_FALSE(other.Wait(0));
  // The refused side can name the holder.
  EXPECT_EQ(other.lock().HolderProcessId(), getpid());
  ReleaseInstanceMutex();
  EXPECT_TRUE(other.Wait(0));
}

TEST_F(InstanceMutexTest, UncreatableMutexRefuses) {
  setenv("GREVIK_LOCK_DIR", (folder_ + "/missing").c_str(), 1);
  EXPECT_FALSE(CaptureInstanceMutex("Global\\Test", false));
  // With true the call ends the process, so it runs in a child. An exit status keeps eight bits:
  // 999 & 255 is 231.
  EXPECT_EXIT(CaptureInstanceMutex("Global\\Test", true), ::testing::ExitedWithCode(999 & 255),
              "Can't create the single-instance lock .*/missing/Global_Test.lock: No such file");
}

TEST_F(InstanceMutexTest, MutexNameSettingCountsOnlyUntil9August2019) {
  std::string ini = folder_ + "/grevik.ini";
  std::ofstream(ini) << "[general]\r\nMutexName=Local\\Other\r\n";
  SetIniFileName(ini);
  TDateTime last = 0, after = 0;
  ASSERT_TRUE(EncodeDateTime(2019, 8, 9, 23, 59, 59, 0, &last));
  ASSERT_TRUE(EncodeDate(2019, 8, 10, &after));
  EXPECT_EQ(InstanceMutexName(last), "Local\\Other");
  EXPECT_EQ(InstanceMutexName(after), "Global\\PellaroTavrin");
}

}  // namespace
}  // namespace grevik
