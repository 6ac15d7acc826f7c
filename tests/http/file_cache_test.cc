/*
 * These tests ask FileCache for the same relative name before and after a change on disk, using
 * real files in a temporary folder. The first request brings a file into memory, and the later
 * ones must still notice edits, replaced folders and links that lead out of the root.
 */
#include "http/file_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/temp_folder.h"

namespace grevik {
namespace {

namespace fs = std::filesystem;

class FileCacheTest : public ::testing::Test {
 protected:
  // What the cache gives for relative, "-" for none.
  std::string Get(const std::string& relative) {
    auto content = cache_.Content(relative);
    return content ? *content : "-";
  }

  TempFolder folder_;
  // Members are initialised in the order they are declared, so folder_ must stay above root_, and
  // root_ above cache_.
  std::string root_ = folder_.Path() + "wwwroot";
  FileCache cache_{root_};
};

TEST_F(FileCacheTest, EveryKindOfEditCountsFromTheNextRequest) {
  folder_.Write("wwwroot/docs/page.html", "one");
  ASSERT_EQ(Get("docs/page.html"), "one");
  ASSERT_EQ(Get("docs/page.html"), "one");  // now from memory

  folder_.Write("wwwroot/docs/page.html", "two");  // same size, same clock tick
  EXPECT_EQ(Get("docs/page.html"), "two");

  folder_.Write("wwwroot/new.html", "three");
  fs::rename(root_ + "/new.html", root_ + "/docs/page.html");
  EXPECT_EQ(Get("docs/page.html"), "three");

  // Renaming the folder leaves the cached file itself unchanged; only what the path leads to is
  // different afterwards.
  fs::rename(root_ + "/docs", root_ + "/old");
  folder_.Write("wwwroot/docs/page.html", "four");
  EXPECT_EQ(Get("docs/page.html"), "four");

  fs::remove(root_ + "/docs/page.html");
  EXPECT_EQ(Get("docs/page.html"), "-");
}

TEST_F(FileCacheTest, CachedFileNeverLeadsOutOnceReplacedByALink) {
  folder_.Write("secret/page.html", "secret");
  folder_.Write("wwwroot/page.html", "page");
  folder_.Write("wwwroot/docs/page.html", "docs");
  ASSERT_EQ(Get("page.html"), "page");
  ASSERT_EQ(Get("docs/page.html"), "docs");

  // Both names are cached by now. One is replaced at the file itself, the other at the folder
  // above it, so checking the last path element alone would not be enough.
  fs::remove(root_ + "/page.html");
  fs::create_symlink(folder_.Path() + "secret/page.html", root_ + "/page.html");
  fs::remove_all(root_ + "/docs");
  fs::create_directory_symlink(folder_.Path() + "secret", root_ + "/docs");
  EXPECT_EQ(Get("page.html"), "-");
  EXPECT_EQ(Get("docs/page.html"), "-");
}

TEST_F(FileCacheTest, OnlySmallRegularFilesAreKept) {
  // The limit is inclusive: exactly kMaxFileBytes is kept, one byte more gives no content.
  folder_.Write("wwwroot/limit.bin", std::string(FileCache::kMaxFileBytes, 'x'));
  folder_.Write("wwwroot/large.bin", std::string(FileCache::kMaxFileBytes + 1, 'x'));
  folder_.Write("wwwroot/folder/file", "");
  folder_.Write("wwwroot/empty", "");
  EXPECT_EQ(Get("limit.bin").size(), FileCache::kMaxFileBytes);
  EXPECT_EQ(Get("large.bin"), "-");
  EXPECT_EQ(Get("folder"), "-");
  EXPECT_EQ(Get("missing"), "-");
  EXPECT_EQ(Get("empty"), "");
}

}  // namespace
}  // namespace grevik
