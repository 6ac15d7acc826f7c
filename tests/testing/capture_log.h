// A log that keeps in memory every text it is sent, for tests that check what was logged.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "log/log.h"

namespace grevik {

class CaptureLog : public aTLog {
 public:
  enum class Install {
    // A plain sink with the log's own defaults, for tests of the log itself.
    kNo,
    // The process-wide log while it lives (the previous one comes back after), unstamped and
    // keeping everything up to level 7, for tests that watch what the code under test logs.
    kAsGlobal,
  };

  explicit CaptureLog(Install install);
  ~CaptureLog() override;
  CaptureLog(const CaptureLog&) = delete;
  CaptureLog& operator=(const CaptureLog&) = delete;

  std::string Text();
  void Clear();
  // Waits until part has been logged; the bound only keeps a broken build from hanging.
  bool WaitFor(std::string_view part);

 protected:
  void WriteText(std::string_view text) override;

 private:
  bool installed_ = false;
  aTLog* previous_ = nullptr;
  std::mutex mutex_;  // taken inside the log's own lock, never around it
  std::string text_;
  std::condition_variable written_;
};

// How often part occurs in text.
int CountOf(std::string_view text, std::string_view part);

}  // namespace grevik
