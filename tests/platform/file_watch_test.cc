#include "platform/file_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace grevik {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::IsEmpty;

class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = (dir_ / "grevik.ini").string(); }

  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // After a change: the system may tell of it a moment later (Wine does).
  std::vector<std::string> ChangesAfterWait() {
    watch_.Wait(2000);
    return Changes();
  }
  std::vector<std::string> Changes() {
    std::vector<std::string> paths;
    bool all = false;
    watch_.TakeChanges(&paths, &all);
    EXPECT_FALSE(all);
    return paths;
  }

  TempFolder folder_;
  fs::path dir_ = folder_.Path();
  std::string path_;
  FileWatch watch_;
};

TEST_F(FileWatchTest, ReportsEditsReplacementsAndCreationOnlyOfItsFile) {
  Write(path_, "a=1\n");
  // Older than a file-time tick: a folder's change notification tells of it only when its
  // stamp changes.
  fs::last_write_time(path_, fs::last_write_time(path_) - std::chrono::hours(1));
  ASSERT_TRUE(watch_.Add(path_));
  EXPECT_THAT(Changes(), IsEmpty());

  Write(dir_ / "other.txt", "not watched\n");
  EXPECT_THAT(Changes(), IsEmpty());

  Write(path_, "a=2\n");
  EXPECT_THAT(ChangesAfterWait(), Contains(path_));
  EXPECT_THAT(Changes(), IsEmpty());

  // An editor that saves through a new file and a rename leaves a new file to watch.
  Write(dir_ / "grevik.ini.tmp", "a=3\n");
  fs::rename(dir_ / "grevik.ini.tmp", path_);
  EXPECT_THAT(ChangesAfterWait(), Contains(path_));
  Write(path_, "a=4\n");
  EXPECT_THAT(ChangesAfterWait(), Contains(path_));

  fs::remove(path_);
  EXPECT_THAT(ChangesAfterWait(), Contains(path_));
  Write(path_, "a=5\n");
  EXPECT_THAT(ChangesAfterWait(), Contains(path_));
}

TEST_F(FileWatchTest, AFileInAMissingFolderCannotBeWatched) {
  EXPECT_FALSE(watch_.Add((dir_ / "missing" / "grevik.ini").string()));
}

}  // namespace
}  // namespace grevik
