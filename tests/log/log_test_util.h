// Shared pieces of the log tests: the process-wide log reset, whole-file reading.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "log/log.h"

namespace grevik::logtest {

// Leaves no process-wide log behind, whatever the test installed.
struct GlobalLogReset {
  GlobalLogReset() { SetGlobalLog(nullptr); }
  ~GlobalLogReset() { SetGlobalLog(nullptr); }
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
