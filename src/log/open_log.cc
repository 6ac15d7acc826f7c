#include "log/open_log.h"

#include <memory>

#include "log/log_settings.h"
#include "platform/program_file.h"

namespace grevik {
namespace {

// Kept for the whole run: once replaced it still holds its file, and it gets no session end.
aTLog* g_boot_log = nullptr;

// The program file with its extension replaced by ".log" (appended when it has none).
std::string DefaultLogFileName() {
  std::string path = ProgramFileName();
  size_t slash = LastPathDelimiter(path);
  size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + ".log";
}

}  // namespace

std::unique_ptr<aTLogFile> OpenLog(const std::string& file_name, const std::string& settings) {
  std::string name = file_name.empty() ? DefaultLogFileName() : file_name;
  // The process-wide log already writes this file: write through its handle instead of
  // failing on our own lock.
  if (auto* current = dynamic_cast<aTLogFile*>(GlobalLog())) {
    if (BuildLogFileName(name) == current->CurrentFileName()) {
      auto log = std::make_unique<aTLogFile>(name, false);
      log->ShareFileOf(*current);
      return log;
    }
  }
  auto log = std::make_unique<aTLogFile>(name, false);
  ApplyLogSettings(log.get(), settings);  // the period switches name the file
  std::string actual = name;
  log->OpenOutput(actual, true, false);
  ApplyLogSettings(log.get(), settings);  // again, now that the notices reach the file
  if (!GlobalLog()) SetGlobalLog(log.get());
  return log;
}

void OpenBootLog() {
  if (GlobalLog()) return;
  try {
    g_boot_log = OpenLog("boot.log", "").release();
    SetGlobalLog(g_boot_log);
  } catch (...) {
    // The run goes on without a start-up log.
  }
}

}  // namespace grevik
