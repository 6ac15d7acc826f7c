#include "platform/file_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// Each write has another size: on Windows a rewrite of the same size within one tick of the
// file clock looks like no change.
TEST_F(FileWatchTest, ReportsEditsReplacementsAndCreationOnlyOfItsFile) {
  Write(path_, "a=1\n");
  ASSERT_TRUE(watch_.Add(path_));
  EXPECT_THAT(Changes(), IsEmpty());

  Write(dir_ / "other.txt", "not watched\n");
  EXPECT_THAT(Changes(), IsEmpty());

  Write(path_, "a=22\n");
  EXPECT_THAT(ChangesAfterWait(), Contains(path_));
  EXPECT_THAT(Changes(), IsEmpty());

  // An editor that saves through a new file and a rename leaves a new file to watch.
  Write(dir_ / "grevik.ini.tmp", "a=333\n");
  fs::rename(dir_ / "grevik.ini.tmp", path_);
  EXPECT_THAT(ChangesAfterWait(), Contains(path_));
  Write(path_, "a=4444\n");
  EXPECT_THAT(ChangesAfterWait(), Contains(path_));

  fs::remove(path_);
  EXPECT_THAT(ChangesAfterWait(), Contains(path_));
  Write(path_, "a=55555\n");
  EXPECT_THAT(ChangesAfterWait(), Contains(path_));
}

TEST_F(FileWatchTest, AFileInAMissingFolderCannotBeWatched) {
  EXPECT_FALSE(watch_.Add((dir_ / "missing" / "grevik.ini").string()));
}

}  // namespace
}  // namespace grevik
