#include "service/win/service_config.h"

namespace grevik {

std::string ServiceCommandLine(const std::string& program_file) {
  return "\"" + program_file + "\"";
}

std::string DependencyList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += name + '\0';
  return list + '\0';
}

}  // namespace grevik
