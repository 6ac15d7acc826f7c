/*
 * Checks that two functions for opening a file below a folder give a descriptor for regular files
 * inside it and refuse the paths that lead out. The fixture builds the folder with its links and a
 * pipe, and one table of relative paths runs through both functions. Read turns the descriptor
 * into text and closes it.
 */
#include "platform/file_inside.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace grevik {
namespace {

namespace fs = std::filesystem;

// A served folder "root" with links inside and out, and a secret beside it.
class FileInsideTest : public ::testing::Test {
 protected:
  FileInsideTest() {
    base_ = fs::temp_directory_path() / ("grevik-inside-" + std::to_string(std::random_device{}()));
    fs::create_directories(base_ / "root/docs");
    std::ofstream(base_ / "root/in.txt") << "in";
    std::ofstream(base_ / "root/docs/d.txt") << "d";
    std::ofstream(base_ / "secret.txt") << "secret";
    fs::create_symlink("in.txt", base_ / "root/link-in.txt");
    fs::create_symlink("../secret.txt", base_ / "root/link-out.txt");
    fs::create_symlink(base_ / "secret.txt", base_ / "root/abs-out.txt");
    // Leads to base_, so up/secret.txt names a file that exists: it is refused for its place, not
    // for being absent.
    fs::create_directory_symlink("..", base_ / "root/up");
    // Opening a pipe to read normally blocks until a writer comes, and none does here.
    mkfifo((base_ / "root/pipe").c_str(), 0600);
    // The folder itself may be named through a link.
    fs::create_directory_symlink(base_ / "root", base_ / "root-link");
    root_ = (base_ / "root-link").string();
  }
  ~FileInsideTest() override { fs::remove_all(base_); }

  // The content read through the descriptor; "-" when nothing was opened.
  static std::string Read(int fd) {
    if (fd < 0) return "-";
    char buffer[64];
    ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    // A descriptor that can't be read, such as a folder's, gives an empty text and not "-", so the
    // folder cases fail if anything was opened.
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  }

  fs::path base_;
  std::string root_;
};

TEST_F(FileInsideTest, OpensFilesBelowTheFolderOnly) {
  struct Case {
    const char* relative;
    const char* content;
  };
  // A leading slash still counts from the folder, and .. is accepted in docs/../in.txt because the
  // path ends inside.
  const Case cases[] = {
      {"in.txt", "in"},         {"/in.txt", "in"},     {"docs/d.txt", "d"},  {"link-in.txt", "in"},
      {"docs/../in.txt", "in"}, {"link-out.txt", "-"}, {"abs-out.txt", "-"}, {"up/secret.txt", "-"},
      {"../secret.txt", "-"},   {"docs", "-"},         {"docs/", "-"},       {"", "-"},
      {"missing.txt", "-"},     {"pipe", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(OpenFileInside(root_, c.relative)), c.content) << c.relative;
    EXPECT_EQ(Read(OpenFileInsideByRealPath(root_, c.relative)), c.content) << c.relative;
  }
  EXPECT_EQ(Read(OpenFileInside((base_ / "none").string(), "in.txt")), "-");
  EXPECT_EQ(Read(OpenFileInsideByRealPath((base_ / "none").string(), "in.txt")), "-");
}

}  // namespace
}  // namespace grevik
