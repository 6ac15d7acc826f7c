/*
 * Tests whole-file writes, change stamps and range reads on real files. SetUp makes a fresh folder
 * for each test and TearDown removes it. WriteWholeFile also prepares the files for the other
 * functions, while Contents reads them back without the code under test.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace grevik {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process ID and test name keep tests that run in parallel apart.
    dir_ = fs::temp_directory_path() /
           ("grevik_file_io_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(FileIoTest, WriteWholeFileCreatesAndReplaces) {
  const std::string path = dir_ / "a.ini";
  ASSERT_TRUE(WriteWholeFile(path, "first"));
  EXPECT_EQ(Contents(path), "first");
  // A mode set by hand must survive the rewrite.
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(WriteWholeFile(path, "second, longer"));
  EXPECT_EQ(Contents(path), "second, longer");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Just a.ini is there: the writes leave no helper file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  EXPECT_FALSE(WriteWholeFile((dir_ / "no" / "b.ini").string(), "x"));
  EXPECT_FALSE(WriteWholeFile(dir_.string(), "x"));
}

TEST_F(FileIoTest, WriteWholeFileWritesThroughALink) {
  const fs::path target = dir_ / "real.ini";
  const fs::path link = dir_ / "link.ini";
  ASSERT_TRUE(WriteWholeFile(target.string(), "old"));
  fs::create_symlink(target, link);
  ASSERT_TRUE(WriteWholeFile(link.string(), "new"));
  // The text goes to the link's target; replacing the link itself would have left real.ini at old.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Contents(target), "new");
}

TEST_F(FileIoTest, ChangeStampFollowsEveryRewrite) {
  const std::string path = dir_ / "a.ini";
  FileChangeStamp missing;
  EXPECT_FALSE(ReadFileChangeStamp(path, &missing));
  ASSERT_TRUE(WriteWholeFile(path, "v=0"));
  FileChangeStamp before, after;
  ASSERT_TRUE(ReadFileChangeStamp(path, &before));
  ASSERT_TRUE(WriteWholeFile(path, "v=1"));  // same size, likely the same clock tick
  ASSERT_TRUE(ReadFileChangeStamp(path, &after));
  EXPECT_NE(before, after);
  EXPECT_EQ(after.size, 3);
  // Allows the file time to be up to a second ahead of the clock.
  EXPECT_GT(WallClockNs(), after.mtime_ns - 1'000'000'000LL);
}

TEST_F(FileIoTest, ReadFileRange) {
  const std::string path = dir_ / "a.bin";
  ASSERT_TRUE(WriteWholeFile(path, "0123456789"));
  std::string out;
  ASSERT_TRUE(ReadFileRange(path, 2, 3, &out));
  EXPECT_EQ(out, "234");
  // The range is cut at the end of the file: of bytes 8 to 12 only 8 and 9 exist.
  ASSERT_TRUE(ReadFileRange(path, 8, 5, &out));
  EXPECT_EQ(out, "89");
  // Starting past the end succeeds and empties the earlier result; a missing file is what fails.
  ASSERT_TRUE(ReadFileRange(path, 100, 5, &out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(ReadFileRange((dir_ / "none").string(), 0, 1, &out));
}

}  // namespace
}  // namespace grevik
