// The settings file: a Windows-style ini file read through two readers. The profile reader
// (first section and key that match, names without ASCII case, blanks trimmed, one pair of
// quotes stripped, values cut at 2047 characters, ";" comments) wins; the whole-file parse,
// which keeps values verbatim, decides only when the profile reader finds nothing.
#pragma once

#include <string>
#include <vector>

#include "support/ini_cache.h"

namespace grevik {

// The settings file of this process: the program file with ".ini" (set at start-up).
const std::string& IniFileName();
void SetIniFileName(const std::string& name);

// The program file's path with its extension replaced by ".ini" (appended when it has none).
std::string DefaultIniFileName();

std::string ReadIniString(const std::string& section, const std::string& key,
                          const std::string& def, const std::string& file = IniFileName());
int ReadIniInteger(const std::string& section, const std::string& key, int def,
                   const std::string& file = IniFileName());
// The section's "name=value" lines in file order, without comments and blank lines.
std::vector<std::string> ReadIniSection(const std::string& section,
                                        const std::string& file = IniFileName());
// ReadIniSection on a reading the caller already holds.
std::vector<std::string> IniSectionOf(const ParsedIni& ini, const std::string& section);

// Writes one value; throws std::runtime_error "Unable to write to %s" on failure.
void WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& file = IniFileName());
void WriteIniInteger(const std::string& section, const std::string& key, int value,
                     const std::string& file = IniFileName());

// Looks for a settings file by name: the program folder, then $ini, then /etc/.
std::string FindSettingsFile(const std::string& name);

// The profile reader alone (the start-up reads SERVER keys through it only).
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& def, const std::string& file);
int ReadProfileInteger(const std::string& section, const std::string& key, int def,
                       const std::string& file);

// When the process started.
double StartTime();

// True when the process runs as the service: window work is skipped.
bool ServiceMode();
void SetServiceMode(bool on);

}  // namespace grevik
