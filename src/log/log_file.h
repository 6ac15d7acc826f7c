// aTLogFile: the log written to a file, with month folders, day and hour files, other names
// when the file is held by another process, and the switch at the period boundary.
#pragma once

#include <memory>
#include <string>

#include "log/log.h"
#include "platform/shared_file.h"

namespace grevik {

class aTLogFile : public aTLog {
 public:
  // Records the configured name; opens at once when open is true (raises EORVO on failure).
  aTLogFile(const std::string& name, bool open);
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
  void SetPeriods(bool by_months, bool by_days, bool by_hours);
  const std::string& ConfiguredName() const { return configured_name_; }
  const std::string& CurrentFileName() const { return current_file_name_; }
  bool IsOpen() const;

  // A second log object writing through this log's open file (OpenLog's same-name case).
  void ShareFileOf(aTLogFile& other);

 protected:
  void WriteText(std::string_view text) override;
  void FlushText() override;
  bool CloseOutput() override;

 private:
  std::string configured_name_;
  std::string current_file_name_;
  std::shared_ptr<SharedWriteFile> file_;
  bool append_ = true;
  bool direct_write_ = false;
  bool try_another_name_ = true;
  bool by_months_ = false;
  bool by_days_ = false;
  bool by_hours_ = false;
  double switch_time_ = 999999.0;
};

// The actual file name for the current local time.
std::string BuildLogFileName(const std::string& name, bool by_months, bool by_days,
                             bool by_hours);

// Creates, configures and opens the server's log; installs it when no process-wide log exists.
// Raises EORVO when the file cannot be opened.
aTLogFile* OpenLog(const std::string& file_name, const std::string& settings);

// The start-up log: "boot.log" in the program folder, installed when no log exists yet.
void OpenBootLog();

}  // namespace grevik
