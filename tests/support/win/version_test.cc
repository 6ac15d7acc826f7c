#include "support/version.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace grevik {
namespace {

// The VERSIONINFO resource, read back with the version functions.
TEST(VersionTest, TheBuiltProgramCarriesItsVersionResource) {
  const std::string program = GREVIK_BINARY_DIR "/grevik.exe";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " not built";
  EXPECT_EQ(FileProductVersion(program), 0x02031403u);
  EXPECT_EQ(VersionText(FileProductVersion(program)), "2.3.20.3");
}

TEST(VersionTest, FilesWithoutTheResourceGiveZero) {
  EXPECT_EQ(ProgramVersion(), 0u);  // the test program has no resource
  EXPECT_EQ(FileProductVersion("no such file.exe"), 0u);
  EXPECT_EQ(VersionText(0), "0.0.0.0");
}

}  // namespace
}  // namespace grevik
