/*
 * Checks that a file is opened by relative path when it is a plain file below a given root folder,
 * and refused otherwise. The fixture builds a small tree with a secret next to the root, so a path
 * that escapes would return readable content. Tests pass the handle through Read, which turns both
 * outcomes into a string to compare.
 */
#include "platform/file_inside.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace grevik {
namespace {

namespace fs = std::filesystem;

// A served folder "root" and a secret beside it.
class FileInsideTest : public ::testing::Test {
 protected:
  FileInsideTest() {
    // The random number keeps runs that overlap from sharing, and deleting, one tree.
    base_ = fs::temp_directory_path() / ("grevik-inside-" + std::to_string(std::random_device{}()));
    fs::create_directories(base_ / "root" / "docs");
    std::ofstream(base_ / "root" / "in.txt") << "in";
    std::ofstream(base_ / "root" / "docs" / "d.txt") << "d";
    std::ofstream(base_ / "secret.txt") << "secret";
    root_ = (base_ / "root").string();
  }
  ~FileInsideTest() override { fs::remove_all(base_); }

  // The content read through the handle; "-" when nothing was opened.
  static std::string Read(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) return "-";
    char buffer[64];
    DWORD n = 0;
    // If the read fails, n stays 0 and the result is an empty string, which still differs from the
    // "-" of a refused open.
    ReadFile(file, buffer, sizeof buffer, &n, nullptr);
    // The handle is closed here because one left open could keep the destructor from deleting the
    // tree.
    CloseHandle(file);
    return std::string(buffer, n);
  }

  fs::path base_;
  std::string root_;
};

// A leading slash, either separator and another letter case are accepted. A path with a dot
// segment is refused even when it ends inside, as "docs/../in.txt" does; so are drive and stream
// colons, device names with or without an extension, trailing dots or spaces, folders and
// wildcards.
TEST_F(FileInsideTest, OpensPlainFilesBelowTheFolderOnly) {
  const std::string secret = (base_ / "secret.txt").string();
  const struct {
    std::string relative;
    const char* content;
  } cases[] = {
      {"in.txt", "in"},
      {"/in.txt", "in"},
      {"docs/d.txt", "d"},
      {"docs\\d.txt", "d"},
      {"IN.TXT", "in"},
      {"../secret.txt", "-"},
      {"..\\secret.txt", "-"},
      {"docs/../in.txt", "-"},
      {"./in.txt", "-"},
      {secret, "-"},
      {secret.substr(2), "-"},  // "\..." without the drive
      {"C:in.txt", "-"},
      {"\\\\?\\" + secret, "-"},
      {"in.txt::$DATA", "-"},
      {"in.txt:stream", "-"},
      {"CON", "-"},
      {"nul.txt", "-"},
      {"docs/COM1", "-"},
      {"lpt1 .txt", "-"},
      {"in.txt.", "-"},
      {"in.txt ", "-"},
      {"docs", "-"},
      {"docs/", "-"},
      {"", "-"},
      {"missing.txt", "-"},
      {"in*.txt", "-"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Read(OpenFileInside(root_, c.relative)), c.content) << c.relative;
  EXPECT_EQ(Read(OpenFileInside((base_ / "none").string(), "in.txt")), "-");
}

TEST_F(FileInsideTest, NoReparsePointOnTheWay) {
  // A junction or link inside the folder that leads out; skipped where the system refuses
  // to make one (links need a privilege).
  std::error_code error;
  // The link leads to the parent of the root, so "up/secret.txt" would reach the secret if links
  // were followed.
  fs::create_directory_symlink(base_, base_ / "root" / "up", error);
  if (error) GTEST_SKIP() << "no directory link: " << error.message();
  EXPECT_EQ(Read(OpenFileInside(root_, "up/secret.txt")), "-");
  // This path leaves through the link and comes back to a file inside; it is refused all the same,
  // because the link on the way decides and not the place where the path ends.
  EXPECT_EQ(Read(OpenFileInside(root_, "up/root/in.txt")), "-");
}

TEST_F(FileInsideTest, ReadsWholeSmallFiles) {
  std::string content;
  EXPECT_TRUE(ReadFileInside(root_, "docs/d.txt", 10, &content));
  EXPECT_EQ(content, "d");
  // The file holds two bytes and the limit is one, so the call fails rather than returning a
  // cut-off text.
  EXPECT_FALSE(ReadFileInside(root_, "in.txt", 1, &content));
  EXPECT_FALSE(ReadFileInside(root_, "../secret.txt", 100, &content));
}

}  // namespace
}  // namespace grevik
