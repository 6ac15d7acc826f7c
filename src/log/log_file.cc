#include "log/log_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "platform/process_info.h"
#include "platform/program_file.h"
#include "support/eorvo.h"
#include "support/safe_format.h"
#include "support/server_counters.h"
#include "support/version.h"

namespace grevik {
namespace {

// Writes text; the lines of a write that fails count as lost.
void WriteCounted(SharedWriteFile& file, std::string_view text) {
  if (file.Write(text.data(), text.size())) return;
  Bump(LogLines().lost, std::max<int64_t>(1, std::count(text.begin(), text.end(), '\n')));
}

// While switch_time_ holds this value, WriteText skips the period check.
constexpr TDateTime kNever = 999999.0;
constexpr int kOpenAttempts = 10;

// Everything up to and including the last delimiter; empty for a bare name.
std::string FolderPart(const std::string& path) {
  size_t slash = LastPathDelimiter(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FilePart(const std::string& path) {
  size_t slash = LastPathDelimiter(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Splits a file name at its last dot; the extension keeps the dot.
void SplitExtension(const std::string& file, std::string* stem, std::string* extension) {
  size_t dot = file.rfind('.');
  // Without a dot the extension is empty, so suffixes go at the very end of the name.
  if (dot == std::string::npos) dot = file.size();
  *stem = file.substr(0, dot);
  *extension = file.substr(dot);
}

// Runs of delimiters after the first character become one; a leading pair stays.
std::string CollapseSlashes(const std::string& path) {
  if (path.empty()) return path;
  std::string out(1, path[0]);
  bool slash = false;
  for (size_t i = 1; i < path.size(); ++i) {
    // Example: //a//b becomes //a/b, because the first character is copied without being counted
    // as a delimiter.
    if (IsPathDelimiter(path[i]) && slash) continue;
    slash = IsPathDelimiter(path[i]);
    out += path[i];
  }
  return out;
}

// The first month folder ("[yyyy-mm].log", then "[yyyy-mm]1.log.log", ...) that exists or
// can be made; the folder itself when none can.
std::string MonthFolder(const std::string& folder, int year, int month) {
  char base[32];
  std::snprintf(base, sizeof base, "[%04d-%02d]", year, month);
  for (int i = 0; i < 10; ++i) {
    std::string sub =
        folder + kPathDelimiter + base + (i == 0 ? ".log" : std::to_string(i) + ".log.log");
    if (CreateFolder(sub)) return sub;
  }
  return folder;
}

std::string AlternativeName(const std::string& first, int n) {
  std::string stem, extension;
  SplitExtension(FilePart(first), &stem, &extension);
  return FolderPart(first) + stem + "'(" + std::to_string(n) + ")" + extension;
}

}  // namespace

std::string LogFolderOf(const std::string& name) {
  // A bare name never lands in the working folder.
  std::string folder = FolderPart(name);
  return folder.empty() || !CreateFolder(folder) ? ProgramFolder() : folder;
}

std::string BuildLogFileName(const std::string& name, LogPeriods periods, TDateTime now) {
  std::string folder = LogFolderOf(name);
  int year, month, day, hour, minute, second, millisecond;
  DecodeDateTime(now, &year, &month, &day, &hour, &minute, &second, &millisecond);
  if (periods.by_months) folder = MonthFolder(folder, year, month);
  std::string file = FilePart(name);
  if (periods.by_days || periods.by_hours) {
    std::string stem, extension;
    SplitExtension(file, &stem, &extension);
    char date[32];
    // The hour form already contains the date, so it wins when both are set: server.log becomes
    // server'yyyy-mm-dd=hh.log.
    if (periods.by_hours) {
      std::snprintf(date, sizeof date, "%04d-%02d-%02d=%02d", year, month, day, hour);
    } else {
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    }
    file = stem + "'" + date + extension;
  }
  // A folder taken from the name keeps its trailing delimiter, so the join doubles it; collapsing
  // leaves one.
  return CollapseSlashes(folder + kPathDelimiter + file);
}

aTLogFile::aTLogFile(const std::string& name, bool open)
    : configured_name_(name), current_file_name_(BuildLogFileName(name)) {
  if (open) {
    // OpenOutput overwrites its argument with the name it opened, so it gets a copy;
    // configured_name_ must stay the base for the names of later periods.
    std::string file_name = configured_name_;
    OpenOutput(file_name, true, false);
  }
}

aTLogFile::~aTLogFile() {
  // The writer is joined before lock_ is taken: it may be waiting for that lock in WriteHeld, and
  // joining it under the lock would never end.
  if (writer_.joinable()) {
    {
      std::lock_guard stop(writer_mutex_);
      writer_stopping_ = true;
    }
    writer_wake_.notify_one();
    writer_.join();
  }
  std::lock_guard hold(lock_);
  try {
    WriteBanner("LOGGING SESSION FINISHED", '=');
    WriteText("\r\n");
  } catch (...) {
  }
  // Virtual calls no longer reach this class once its destructor is done, so the file is finished
  // here and not left to the base.
  CloseOutput();
}

bool aTLogFile::OpenOutput(std::string& file_name, bool rebuild_name, bool continuation) {
  std::lock_guard hold(lock_);
  if (file_) return true;
  // Never while opening: the header written below must not start a switch.
  switch_time_ = kNever;
  if (rebuild_name) {
    file_name = BuildLogFileName(file_name, periods_, ClockNow());
  }
  const std::string first = file_name;
  auto file = std::make_shared<SharedWriteFile>();
  for (int attempt = 1;; ++attempt) {
    int error = 0;
    if (file->Open(file_name, append_, direct_write_, &error)) break;
    if (error != kSharingViolation || !try_another_name_) {
      throw EORVO("Can't open log file\r\nName=" + file_name + "\r\nError=" + std::to_string(error),
                  1);
    }
    if (attempt >= kOpenAttempts) {
      throw EORVO("Amount of attempts to open log file has been expired\r\nLast tried name = " +
                      file_name + "\r\nLast error = " + std::to_string(error),
                  1);
    }
    file_name = AlternativeName(first, attempt);
  }
  file_ = std::move(file);
  current_file_name_ = file_name;
  WriteSessionHeader(continuation);
  switch_time_ = NextSwitchTime(ClockNow());
  return true;
}

void aTLogFile::WriteSessionHeader(bool continuation) {
  const char* text = continuation ? "logging session, continuation" : "LOGGING SESSION STARTED";
  WriteBanner(SafeFormat("%s (%d/%d/%d)", text, static_cast<int>(MessageLevel()),
                         static_cast<int>(DebugLevel()), StampKind()),
              continuation ? '.' : '=');
  WriteRaw("MODULE: " + ProgramFileName() + ", file version: " + VersionText(ProgramVersion()) +
           "\r\n");
  char thread[40];
  std::snprintf(thread, sizeof thread, "MAIN THREAD ID: %08X\r\n",
                static_cast<unsigned>(CurrentThreadId()));
  WriteRaw(thread);
}

// The next period boundary after now; a shorter period overrides a longer one.
TDateTime aTLogFile::NextSwitchTime(TDateTime now) const {
  int year, month, day, hour, minute, second, millisecond;
  DecodeDateTime(now, &year, &month, &day, &hour, &minute, &second, &millisecond);
  TDateTime next = kNever;
  // December wraps: month 12 gives 12 % 12 + 1 = 1 in the following year.
  if (periods_.by_months) EncodeDate(month == 12 ? year + 1 : year, month % 12 + 1, 1, &next);
  TDateTime midnight = 0;
  if ((periods_.by_days || periods_.by_hours) && EncodeDate(year, month, day, &midnight)) {
    if (periods_.by_days) next = midnight + 1;
    // At 09:10 the boundary is midnight + 10/24; at 23:10 it is midnight + 24/24, the next day.
    if (periods_.by_hours) next = midnight + (hour + 1) / 24.0;
  }
  return next;
}

void aTLogFile::WriteText(std::string_view text) {
  WriteTextAt(text, switch_time_ < kNever ? ClockNow() : 0);
}

void aTLogFile::WriteTextAt(std::string_view text, TDateTime now) {
  if (switch_time_ < kNever && now >= switch_time_) {
    try {
      SwitchFile(now);
    } catch (...) {
      Bump(LogLines().lost);
      return;  // the log stays closed and drops this and every later line
    }
  }
  WriteRaw(text);
}

void aTLogFile::SwitchFile(TDateTime now) {
  std::string old_name = current_file_name_;
  std::string new_name = BuildLogFileName(configured_name_, periods_, now);
  // This note must precede the close and its counterpart must follow the open, because WriteRaw
  // writes to whichever file is open at the time.
  WriteRaw("...next file is: " + new_name + "\r\n");
  CloseOutput();
  // The name was built from the same clock reading that triggered the switch, so it is not
  // rebuilt.
  OpenOutput(new_name, false, true);
  WriteRaw("...previous file is: " + old_name + "\r\n");
}

void aTLogFile::WriteRaw(std::string_view text) {
  if (!file_) return;
  constexpr size_t kMaxHeld = 64 * 1024;
  // Text is held only for a file no other log shares; otherwise the other log's newer lines could
  // land ahead of it.
  if (batch_writes_ && !direct_write_ && (InBatch() || write_delay_.count() > 0) &&
      file_.use_count() == 1 && held_.size() + text.size() <= kMaxHeld) {
    held_ += text;
    return;
  }
  if (held_.empty()) {
    WriteCounted(*file_, text);
    return;
  }
  // Older held text must go first, so the new text joins it in one write. With 65000 bytes held,
  // 1000 more would pass the 65536 limit, and all 66000 go out now.
  held_ += text;
  WriteHeld();
}

void aTLogFile::WriteHeld() {
  std::lock_guard hold(lock_);
  if (held_.empty()) return;
  if (file_) WriteCounted(*file_, held_);
  // Text of a failed write is dropped too; its lines are already counted as lost, and keeping it
  // would repeat them.
  held_.clear();
}

void aTLogFile::BatchEnded() {
  // With a delay set, the writer thread picks the text up later and the end of a batch costs no
  // write.
  if (write_delay_.count() == 0) WriteHeld();
}

void aTLogFile::SetWriteDelay(std::chrono::milliseconds period) {
  // A running writer keeps its period, and a period of zero or less starts none.
  if (writer_.joinable() || period.count() <= 0) return;
  {
    std::lock_guard hold(lock_);
    write_delay_ = period;
  }
  writer_ = std::thread([this] {
    std::unique_lock lock(writer_mutex_);
    // The wait releases writer_mutex_ and gives false on each timeout, which writes the held text.
    // The predicate also catches a stop set before the wait began, so that wake-up is not missed.
    while (!writer_wake_.wait_for(lock, write_delay_, [this] { return writer_stopping_; })) {
      // This takes lock_ while writer_mutex_ is held; code that took the two in the opposite order
      // could deadlock.
      WriteHeld();
    }
  });
}

void aTLogFile::FlushText() {
  std::lock_guard hold(lock_);
  // Without this step the flush would miss text still waiting in memory.
  WriteHeld();
  if (file_) file_->Flush();
}

bool aTLogFile::CloseOutput() {
  std::lock_guard hold(lock_);
  WriteHeld();
  if (!file_) return true;
  // A file shared with another log stays open for it.
  bool closed = file_.use_count() > 1 || file_->Close();
  file_.reset();
  return closed;
}

void aTLogFile::SetPeriods(LogPeriods periods) {
  std::lock_guard hold(lock_);
  // switch_time_ is left as it is, so an open file keeps its boundary until the next open or
  // switch.
  periods_ = periods;
}

std::string aTLogFile::CurrentFileName() const {
  std::lock_guard hold(lock_);
  // The copy is made under the lock because a switch on another thread may replace the name.
  return current_file_name_;
}

bool aTLogFile::IsOpen() const {
  std::lock_guard hold(lock_);
  return file_ != nullptr;
}

void aTLogFile::ShareFileOf(aTLogFile& other) {
  std::shared_ptr<SharedWriteFile> file;
  {
    // The two locks are taken one after the other, never together, so two logs sharing with each
    // other cannot deadlock.
    std::lock_guard hold(other.lock_);
    file = other.file_;
  }
  std::lock_guard hold(lock_);
  // From here the shared use count keeps both logs from holding new text and from closing the file
  // under the other.
  file_ = std::move(file);
}

}  // namespace grevik
