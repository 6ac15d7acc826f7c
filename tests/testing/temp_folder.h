// A fresh folder per test (test cases run as parallel processes), removed with everything in
// it when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace grevik {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder with its trailing "/".
  std::string Path() const { return path_.string() + "/"; }

  // Writes a file below the folder (an absolute path is taken as it is), creating its folders.
  void Write(const std::filesystem::path& relative, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace grevik
