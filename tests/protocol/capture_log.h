// A process-wide log for tests: installed while it lives, unstamped, everything up to level 7
// kept in memory.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "log/log.h"

namespace grevik {

class CaptureLog : public aTLog {
 public:
  CaptureLog() {
    SetStamp(false);
    SetMessageLevel(7);
    Clear();
    previous_ = SetGlobalLog(this);
  }
  ~CaptureLog() override { SetGlobalLog(previous_); }

  std::string Text() {
    std::lock_guard lock(lock_);
    return text_;
  }
  void Clear() {
    std::lock_guard lock(lock_);
    text_.clear();
  }

 protected:
  void WriteText(std::string_view text) override { text_ += text; }

 private:
  aTLog* previous_ = nullptr;
  std::string text_;
};

// How often part occurs in text.
inline int CountOf(std::string_view text, std::string_view part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace grevik
