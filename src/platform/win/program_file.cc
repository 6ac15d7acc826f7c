/*
 * Finds the running program's own path and holds the Windows rules for path delimiters, where both
 * slashes count but the backslash is the one written.
 */
#include "platform/program_file.h"

#include <windows.h>

#include <cstdlib>

namespace grevik {

std::string ProgramFileName() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    // A cut-off name fills the whole buffer, so only a smaller count is complete; otherwise the
    // size doubles, 260 to 520 and on.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

const char kPathDelimiter = '\\';

bool IsPathDelimiter(char c) {
  return c == '\\' || c == '/';
}

size_t LastPathDelimiter(std::string_view path) {
  return path.find_last_of("\\/");
}

std::string SystemSettingsFolder() {
  return EnvironmentValue("SystemRoot") + kPathDelimiter;
}

}  // namespace grevik
