/*
 * Checks how a version is packed into one number, read from a program file and shown as dotted
 * text, and that files without a version record give zero.
 */
#include "support/version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace grevik {
namespace {

TEST(VersionTest, TheBuiltProgramCarriesItsVersion) {
  const std::string program = GREVIK_BINARY_DIR "/grevik";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " not built";
  // One byte per part, highest first: 0x02, 0x03, 0x14 (20) and 0x03.
  EXPECT_EQ(FileProductVersion(program), 0x02031403u);
  EXPECT_EQ(VersionText(FileProductVersion(program)), "2.3.20.3");
}

TEST(VersionTest, FilesWithoutTheRecordGiveZero) {
  EXPECT_EQ(FileProductVersion("/bin/true"), 0u);
  EXPECT_EQ(ProgramVersion(), 0u);  // the test program is not stamped
  EXPECT_EQ(FileProductVersion("/no/such/file"), 0u);
  EXPECT_EQ(FileProductVersion("/"), 0u);
  const std::string text_file = std::filesystem::temp_directory_path() / "grevik_not_elf.txt";
  // Starts with the ELF signature but has no valid header after it. The literal is split because
  // "E" would otherwise be read as a further hex digit of the escape.
  std::ofstream(text_file) << "\x7F"
                              "ELF but not really";
  EXPECT_EQ(FileProductVersion(text_file), 0u);
  std::filesystem::remove(text_file);
  EXPECT_EQ(VersionText(0), "0.0.0.0");
}

TEST(VersionTest, PartsKeepTheirLowEightBits) {
  EXPECT_EQ(PackVersion(2, 3, 20, 3), 0x02031403u);
  // 300 is 256 + 44, so 44 remains; below, 256 becomes 0. The excess does not carry into the next
  // part.
  EXPECT_EQ(VersionText(PackVersion(2, 3, 20, 300)), "2.3.20.44");
  EXPECT_EQ(VersionText(PackVersion(255, 256, 0, 1)), "255.0.0.1");
}

}  // namespace
}  // namespace grevik
