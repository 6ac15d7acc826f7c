// aTLogFile: the log written to a file, with month folders, day and hour files, other names
// when the file is held by another process, and the switch at the period boundary.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "log/log.h"
#include "platform/shared_file.h"
#include "support/date_time.h"

namespace grevik {

// Which period each file covers: a folder per month, a file per day or per hour.
struct LogPeriods {
  bool by_months = false;
  bool by_days = false;
  bool by_hours = false;
};

class aTLogFile : public aTLog {
 public:
  // Records the configured name; opens at once when open is true (raises EORVO on failure).
  aTLogFile(const std::string& name, bool open);
  // Writes the session end and closes the file.
  ~aTLogFile() override;

  // Opens the file, writing the session header; file_name receives the name actually opened.
  // Raises EORVO when the file cannot be opened.
  virtual bool OpenOutput(std::string& file_name, bool rebuild_name, bool continuation);

  bool Append() const { return append_; }
  void SetAppend(bool on) { append_ = on; }
  bool DirectWrite() const { return direct_write_; }
  void SetDirectWrite(bool on) { direct_write_ = on; }
  bool TryAnotherName() const { return try_another_name_; }
  void SetTryAnotherName(bool on) { try_another_name_ = on; }
  // Month folders, day files, hour files; take effect at the next open.
  void SetPeriods(LogPeriods periods);
  const std::string& ConfiguredName() const { return configured_name_; }
  std::string CurrentFileName() const;
  bool IsOpen() const;

  // Lets LogBatch keep lines back (only while no other log shares the file, so lines of the
  // two cannot change places, and never with DirectWrite: a line is then on disk when the
  // request is answered).
  void SetBatchWrites(bool on) { batch_writes_ = on; }
  void WriteHeld() override;
  // With batch writes on, keeps lines back also between batches and has a thread of its own
  // write them at most period after they came, so that the lines of many requests cost one
  // write; a crash loses at most that period's lines. Set once; zero (the default) is off.
  void SetWriteDelay(std::chrono::milliseconds period);

  // A second log object writing through this log's open file (OpenLog's same-name case).
  void ShareFileOf(aTLogFile& other);

 protected:
  void WriteText(std::string_view text) override;
  // A line stamped at the boundary itself belongs to the new period.
  void WriteTextAt(std::string_view text, TDateTime now) override;
  void FlushText() override;
  bool CloseOutput() override;
  void BatchEnded() override;

 private:
  void WriteSessionHeader(bool continuation);
  TDateTime NextSwitchTime(TDateTime now) const;
  // Ends this file with a link to the next one and opens that one; raises EORVO.
  void SwitchFile(TDateTime now);
  void WriteRaw(std::string_view text);

  const std::string configured_name_;
  std::string current_file_name_;
  // Shared only by a log that writes through another log's open file.
  std::shared_ptr<SharedWriteFile> file_;
  bool append_ = true;
  bool direct_write_ = false;
  bool try_another_name_ = true;
  LogPeriods periods_;
  bool batch_writes_ = false;
  std::string held_;                  // lines kept back by LogBatch, guarded by the lock
  TDateTime switch_time_ = 999999.0;  // never

  // The delayed writer: its period, and how it is told to end.
  std::chrono::milliseconds write_delay_{0};
  std::mutex writer_mutex_;
  std::condition_variable writer_wake_;
  bool writer_stopping_ = false;
  std::thread writer_;
};

// The folder in which BuildLogFileName puts the name's files (or their month folders): the
// name's folder, or the program's folder when the name has none or it cannot be made.
std::string LogFolderOf(const std::string& name);

// The actual file name for the local time now (the current time when not given): folder
// checked or created, month folder, day or hour suffix.
std::string BuildLogFileName(const std::string& name, LogPeriods periods = {},
                             TDateTime now = Now());

}  // namespace grevik
