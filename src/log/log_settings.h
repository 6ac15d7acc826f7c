// Log settings travel as a parameter text of LOG.* keys.
#pragma once

#include <string>

#include "log/log.h"

namespace grevik {

// The library defaults, exactly as the settings text holds them.
extern const char kLogDefaultSettings[];

// Merges the defaults in and applies every key (file log fields only to file logs).
void ApplyLogSettings(aTLog* log, const std::string& settings);
// The "LOG" section of an ini file as a settings text, six keys normalised.
std::string ReadLogSettings(const std::string& ini_file_name);

}  // namespace grevik
