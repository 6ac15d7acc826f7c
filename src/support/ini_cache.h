// The parsed settings files of the process. The access lists read two sections before every
// command, so a file is parsed again only when it changed: each read costs one stat and one
// map lookup, and an edit counts from the very next read.
#pragma once

#include <memory>
#include <string>

#include "support/ini_parse.h"

namespace grevik {

struct ParsedIni {
  IniSections profile;
  IniSections whole_file;
};

// The file's two readings as it is now; nullptr when it is missing or cannot be read.
// Thread-safe; the result stays valid while it is held.
std::shared_ptr<const ParsedIni> ParsedIniFile(const std::string& path);

// Drops the file's readings (this process has just written it).
void ForgetIniFile(const std::string& path);

}  // namespace grevik
