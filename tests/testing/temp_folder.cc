/*
 * Creates a randomly named folder under the system's temporary directory, fills it on request and
 * deletes it in the destructor.
 */
#include "testing/temp_folder.h"

#include <fstream>
#include <random>

namespace grevik {

TempFolder::TempFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("grevik_test_" + std::to_string(random()) + "_" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // With an error code the removal does not throw on a file system error, which in a destructor
  // would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::Write(const std::filesystem::path& relative, std::string_view content) const {
  // An absolute right-hand path replaces path_ altogether.
  std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

}  // namespace grevik
