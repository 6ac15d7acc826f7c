// Shared pieces of the log tests: a log that keeps what it is sent, a private temporary
// folder, and whole-file reading.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "log/log.h"

namespace grevik::logtest {

// Collects every text sent to the sink.
class CaptureLog : public aTLog {
 public:
  std::string out;

 protected:
  void WriteText(std::string_view text) override { out += text; }
};

// Leaves no process-wide log behind, whatever the test installed.
struct GlobalLogReset {
  GlobalLogReset() { SetGlobalLog(nullptr); }
  ~GlobalLogReset() { SetGlobalLog(nullptr); }
};

// A fresh folder per test (test cases run as parallel processes), removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("grevik_log_" + std::to_string(random()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // The folder with its trailing "/".
  std::string Path() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

inline bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace grevik::logtest
