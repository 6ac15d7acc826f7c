// Opening the server's logs from their settings.
#pragma once

#include <memory>
#include <string>

#include "log/log_file.h"

namespace grevik {

// Creates, configures and opens the server's log; installs it when no process-wide log exists
// (the caller still owns it). Raises EORVO when the file cannot be opened.
std::unique_ptr<aTLogFile> OpenLog(const std::string& file_name, const std::string& settings);

// The start-up log: "boot.log" in the program folder, installed when no log exists yet and
// kept for the whole run.
void OpenBootLog();

}  // namespace grevik
