// Shared pieces of the HTTP tests: a log that keeps its lines and can be waited on, and a
// private temporary folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "log/log.h"

namespace grevik::httptest {

// Installed while it lives; unstamped, everything up to level 7 kept in memory.
class CaptureLog : public aTLog {
 public:
  CaptureLog() {
    SetStamp(false);
    SetMessageLevel(7);
    previous_ = SetGlobalLog(this);
  }
  ~CaptureLog() override { SetGlobalLog(previous_); }

  std::string Text() {
    std::lock_guard hold(mutex_);
    return text_;
  }
  // Waits until part has been logged; the bound only keeps a broken build from hanging.
  bool WaitFor(std::string_view part) {
    std::unique_lock hold(mutex_);
    return written_.wait_for(hold, std::chrono::seconds(20),
                             [&] { return text_.find(part) != std::string::npos; });
  }

 protected:
  void WriteText(std::string_view text) override {
    std::lock_guard hold(mutex_);
    text_ += text;
    written_.notify_all();
  }

 private:
  aTLog* previous_ = nullptr;
  std::mutex mutex_;  // taken inside the log's own lock, never around it
  std::string text_;
  std::condition_variable written_;
};

inline int CountOf(std::string_view text, std::string_view part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A fresh folder per test (test cases run as parallel processes), removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("grevik_http_" + std::to_string(random()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  // Writes a file below the folder, creating its folders.
  void Write(const std::filesystem::path& relative, std::string_view content) const {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace grevik::httptest
