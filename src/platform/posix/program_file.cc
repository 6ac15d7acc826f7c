/*
 * Supplies the Linux answers on the program's own path, the path delimiter and the settings
 * folder.
 */
#include "platform/program_file.h"

#include <unistd.h>

namespace grevik {

std::string ProgramFileName() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminating zero, so the string is built from the returned length.
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

const char kPathDelimiter = '/';

bool IsPathDelimiter(char c) {
  return c == '/';
}

size_t LastPathDelimiter(std::string_view path) {
  return path.rfind('/');
}

std::string SystemSettingsFolder() {
  return "/etc/";
}

}  // namespace grevik
