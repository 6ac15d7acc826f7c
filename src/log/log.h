// The log engine: aTLog and its level filter, stamps, banners and notices, and the
// process-wide log that every part of the server writes through.
//
// Level operations never throw and may be called from any thread; on no log they do
// nothing. They return the text when the line was written and an empty view when the filter
// rejected it (a rejected line allocates nothing).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "support/date_time.h"

namespace grevik {

// Stamp kinds (bits of StampKind), in the order their fields appear in a stamp.
enum StampKindBit : uint32_t {
  kStampLevel = 1,
  kStampDate = 16,
  kStampTime = 32,
  kStampOSTime = 256,
  kStampAppTime = 512,
  kStampElapsedTime = 1024,
  kStampThreadID = 4096,
  kStampMemUsage = 8192,
  kStampMemDelta = 16384,
};

// The levels of the level operations, for LogWants.
enum LogLevel : int {
  kLogMessage = 0,
  kLogError = 2,
  kLogNote = 4,
  kLogInfo = 5,
  kLogDetail = 6,
  kLogTrace = 7,
  kLogDebug = 50,
};

class aTLog {
 public:
  aTLog();
  virtual ~aTLog();
  aTLog(const aTLog&) = delete;
  aTLog& operator=(const aTLog&) = delete;

  // The filter: ordinary levels up to MessageLevel, debug levels 50+k for k < DebugLevel.
  bool Passes(int level) const {
    int message = message_level_.load(std::memory_order_relaxed);
    return message >= level ||
           (level >= kLogDebug && level - kLogDebug < debug_level_.load(std::memory_order_relaxed));
  }

  std::string_view Log(std::string_view text, int level);
  std::string_view LogMessage(std::string_view text) { return Log(text, kLogMessage); }
  std::string_view LogError(std::string_view text) { return Log(text, kLogError); }
  std::string_view LogNote(std::string_view text) { return Log(text, kLogNote); }
  std::string_view LogInfo(std::string_view text) { return Log(text, kLogInfo); }
  std::string_view LogDetail(std::string_view text) { return Log(text, kLogDetail); }
  std::string_view LogTrace(std::string_view text) { return Log(text, kLogTrace); }
  std::string_view LogDebug(std::string_view text) { return Log(text, kLogDebug); }
  // Level 0 followed by an empty line.
  std::string_view LogBlock(std::string_view text);

  // One stamped line without the filter.
  std::string_view WriteLine(std::string_view text, int level);
  // A 79-character banner line; returns it as written.
  std::string WriteBanner(std::string_view text, char pad);
  std::string BuildStamp(uint32_t kinds, int level);
  // The local time that the stamps show and file logs switch by; Now unless tests set
  // another before any line is written.
  void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }

  void SetMessageLevel(int8_t level);
  void SetDebugLevel(uint8_t level);
  void SetStampKind(uint32_t kinds);
  void ChangeStampKind(uint32_t kinds, bool on);
  void ShowThreadID(bool on) { ChangeStampKind(kStampThreadID, on); }
  void Flush() { FlushText(); }
  // Writes the lines a LogBatch kept back; a no-op for logs that keep none.
  virtual void WriteHeld() {}
  // Opened and ended by LogBatch; the depth is the number of batches open.
  void BeginBatch() { batch_depth_.fetch_add(1, std::memory_order_relaxed); }
  void EndBatch() {
    if (batch_depth_.fetch_sub(1, std::memory_order_acq_rel) == 1) BatchEnded();
  }
  bool InBatch() const { return batch_depth_.load(std::memory_order_relaxed) > 0; }
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  int8_t MessageLevel() const { return message_level_; }
  uint8_t DebugLevel() const { return debug_level_; }
  uint32_t StampKind() const { return stamp_kind_; }
  bool Stamp() const { return stamp_; }
  void SetStamp(bool on) { stamp_ = on; }
  bool AutoFlush() const { return auto_flush_; }
  void SetAutoFlush(bool on) { auto_flush_ = on; }

 protected:
  virtual void BeforeWrite(std::string_view text, int level);
  virtual void AfterWrite(std::string_view text, int level);
  // Sends a finished text (lines with their line ends) to the sink; called under the lock.
  virtual void WriteText(std::string_view text);
  // A stamped line and the clock's reading its stamp was built from, for sinks that need the
  // time too: one reading serves both.
  virtual void WriteTextAt(std::string_view text, TDateTime) { WriteText(text); }
  TDateTime ClockNow() const { return clock_(); }
  virtual void FlushText();
  virtual bool CloseOutput();
  // The outermost batch has ended: its lines are written, unless the log writes them later.
  virtual void BatchEnded() { WriteHeld(); }

  mutable std::recursive_mutex lock_;

 private:
  // Stamp + "> " + text + tail, one write to the sink; never throws.
  std::string_view WriteStamped(std::string_view text, int level, std::string_view tail);
  // The stamp of a line at now: the thread's last one when it shows the same, else built into
  // *built.
  std::string_view Stamp(uint32_t kinds, int level, TDateTime now, std::string* built);
  void AppendFields(std::string& out, uint32_t kinds, int level, TDateTime now, uint64_t tick);

  std::atomic<int8_t> message_level_{3};
  std::atomic<uint8_t> debug_level_{0};
  std::atomic<uint32_t> stamp_kind_{kStampLevel | kStampDate | kStampTime};
  std::atomic<bool> stamp_{true};
  std::atomic<bool> auto_flush_{false};
  // Updated while stamps are built, outside the lock; concurrent writers may interleave.
  std::atomic<uint64_t> elapsed_baseline_{0};
  std::atomic<int64_t> memory_baseline_{0};
  std::atomic<int> batch_depth_{0};
  std::function<TDateTime()> clock_ = Now;
};

// Writes to standard output.
class aTLogCon : public aTLog {
 protected:
  void WriteText(std::string_view text) override;
};

// Discards everything.
class aTLogNull : public aTLog {
 protected:
  void WriteText(std::string_view) override {}
};

// While one lives, a log that allows it keeps its lines and writes them in one go when the
// outermost batch ends (or sooner: before a close, and once 64 KiB wait), so a burst of lines
// costs one write. Lines are never reordered; a crash loses at most the lines of the batch.
// Batches are opened with RegistryLock held, so lines of other threads wait at most as long
// as one batch.
class LogBatch {
 public:
  // Batches the process-wide log of the moment; it must outlive the batch.
  LogBatch();
  ~LogBatch();
  LogBatch(const LogBatch&) = delete;
  LogBatch& operator=(const LogBatch&) = delete;

 private:
  aTLog* log_;
};

// Lines written by any log, and lines a log file did not take, since the process started.
struct LogLineCounts {
  std::atomic<int64_t> written{0};
  std::atomic<int64_t> lost{0};
};
// Process-wide, as the log is.
LogLineCounts& LogLines();

// The process-wide log.
aTLog* GlobalLog();
// Installs log as the process-wide log and returns the previous one, left alive. A log
// destroyed while installed empties the reference.
aTLog* SetGlobalLog(aTLog* log);
// Deletes the process-wide log (so install only logs made with new) and empties the
// reference; false when there is none.
bool FreeGlobalLog();

// Level operations on the process-wide log.
inline bool LogWants(int level) {
  aTLog* log = GlobalLog();
  return log && log->Passes(level);
}
std::string_view Log(std::string_view text, int level);
inline std::string_view LogMessage(std::string_view text) {
  return Log(text, kLogMessage);
}
inline std::string_view LogError(std::string_view text) {
  return Log(text, kLogError);
}
inline std::string_view LogNote(std::string_view text) {
  return Log(text, kLogNote);
}
inline std::string_view LogInfo(std::string_view text) {
  return Log(text, kLogInfo);
}
inline std::string_view LogDetail(std::string_view text) {
  return Log(text, kLogDetail);
}
inline std::string_view LogTrace(std::string_view text) {
  return Log(text, kLogTrace);
}
inline std::string_view LogDebug(std::string_view text) {
  return Log(text, kLogDebug);
}
std::string_view LogBlock(std::string_view text);

}  // namespace grevik
