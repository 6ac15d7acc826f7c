// What the settings files hold against what the server reads: the start's warnings (a file
// missing or unreadable, a value present but unusable) and the report of "grevik --check".
#pragma once

#include <string>
#include <vector>

namespace grevik {

// The files a start reads: [SERVER] from grevik.ini as it is found, every other section from
// the program's own settings file.
struct SettingsFiles {
  std::string server;
  std::string others;
};
SettingsFiles CurrentSettingsFiles();

// For the banner: each file with what it is read for and whether it is there.
std::string SettingsFilesText(const SettingsFiles& files);

// One line per problem a start meets: a settings file missing or unreadable, a value that is
// present but not usable (with what applies instead).
std::vector<std::string> SettingsWarnings(const SettingsFiles& files);

struct SettingsReport {
  // Every key that applies, by section, with its value and where it came from.
  std::string listing;
  // The warnings, then unknown sections and keys, a missing wwwroot or language file, and
  // ports that cannot be bound.
  std::vector<std::string> problems;
};
// program_folder ends in "/".
SettingsReport CheckSettings(const SettingsFiles& files, const std::string& program_folder);

}  // namespace grevik
