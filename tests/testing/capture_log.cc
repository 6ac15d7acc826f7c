/*
 * Gathers log text in a string under a mutex and signals each write, so a test can read it or wait
 * for text logged by another thread.
 */
#include "testing/capture_log.h"

#include <chrono>

namespace grevik {

CaptureLog::CaptureLog(Install install) : installed_(install == Install::kAsGlobal) {
  if (!installed_) return;
  SetStamp(false);
  SetMessageLevel(7);
  Clear();  // the level change logs itself
  previous_ = SetGlobalLog(this);
}

CaptureLog::~CaptureLog() {
  // Puts back the log found at construction, so nested global captures must end in reverse order.
  if (installed_) SetGlobalLog(previous_);
}

std::string CaptureLog::Text() {
  std::lock_guard hold(mutex_);
  return text_;
}

void CaptureLog::Clear() {
  std::lock_guard hold(mutex_);
  text_.clear();
}

bool CaptureLog::WaitFor(std::string_view part) {
  std::unique_lock hold(mutex_);
  // The text is searched before the first wait, so a part already logged returns at once; after 20
  // seconds without it the result is false.
  return written_.wait_for(hold, std::chrono::seconds(20),
                           [&] { return text_.find(part) != std::string::npos; });
}

void CaptureLog::WriteText(std::string_view text) {
  std::lock_guard hold(mutex_);
  text_ += text;
  written_.notify_all();
}

int CountOf(std::string_view text, std::string_view part) {
  int count = 0;
  // The search goes on one character later, so overlapping hits count: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace grevik
