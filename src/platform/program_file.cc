/*
 * Derives the program's folder from its file name and wraps getenv.
 */
#include "platform/program_file.h"

#include <cstdlib>

namespace grevik {

std::string ProgramFolder() {
  std::string path = ProgramFileName();
  // "/opt/app/srv" gives "/opt/app/"; without a delimiter, npos + 1 wraps to 0 and the result is
  // empty.
  return path.substr(0, LastPathDelimiter(path) + 1);
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool EnvironmentHas(const char* name) {
  return std::getenv(name) != nullptr;
}

}  // namespace grevik
