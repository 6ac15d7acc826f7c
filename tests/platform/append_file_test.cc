/*
 * Checks that two AppendFile objects on the same path write in turn at the common end, and that
 * closing and opening again continues the file.
 */
#include "platform/append_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace grevik {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AppendFileTest, CreatesAppendsAndSharesTheEnd) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("grevik-append-" + std::to_string(std::random_device{}()) + ".log");
  AppendFile first, second;
  ASSERT_TRUE(first.Open(path.string()));
  ASSERT_TRUE(second.Open(path.string()));
  EXPECT_TRUE(first.Write("one\r\n"));
  EXPECT_TRUE(second.Write("two\r\n"));
  EXPECT_TRUE(first.Write("three\r\n"));
  first.Close();
  EXPECT_FALSE(first.IsOpen());
  EXPECT_FALSE(first.Write("lost"));
  ASSERT_TRUE(first.Open(path.string()));
  EXPECT_TRUE(first.Write("four\r\n"));
  EXPECT_EQ(ReadAll(path), "one\r\ntwo\r\nthree\r\nfour\r\n");
  std::filesystem::remove(path);

  // The folder does not exist, and Open does not create it. The object was still open on the old
  // file, and the failed Open leaves it closed.
  EXPECT_FALSE(first.Open((path / "no-such-folder" / "x.log").string()));
  EXPECT_FALSE(first.IsOpen());
}

}  // namespace
}  // namespace grevik
