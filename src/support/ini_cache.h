// The parsed settings files of the process. The access lists are read before every command, so
// a file is parsed again only when it changed: a read of a watched file costs one look at the
// change events (a stat only after one), of another file one stat; either way an edit counts
// from the very next read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/ini_parse.h"

namespace grevik {

struct ParsedIni {
  IniSections profile;
  IniSections whole_file;
};

// The largest settings file that is read: room for access lists of a million entries.
inline constexpr size_t kMaxSettingsFileBytes = size_t{128} << 20;

// The file's two readings as it is now; nullptr when it is missing or cannot be read (only a
// regular file of at most kMaxSettingsFileBytes is), with the reason in *error when given.
// Thread-safe; the result stays valid while it is held.
std::shared_ptr<const ParsedIni> ParsedIniFile(const std::string& path,
                                               std::string* error = nullptr);

// Drops the file's readings (this process has just written it).
void ForgetIniFile(const std::string& path);

// Leaves the sections of that name (without ASCII case) out of every reading from now on:
// for a section with a reader of its own, which may be too long to be parsed on every edit.
// Drops the readings made so far.
void IniCacheSkipSection(std::string_view name);

}  // namespace grevik
