#include "service/service_settings.h"

#include "service/dependency_name.h"
#include "support/ansi.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

namespace {

constexpr char kSection[] = "appservice";
constexpr char kDependenciesSection[] = "appservice.Dependencies";

std::string ReadName(const char* key) {
  std::string name = ReadIniString(kSection, key, kDefaultServiceName);
  // An empty value is replaced as well, since UnitNameFault would refuse an empty name.
  return name.empty() ? kDefaultServiceName : name;
}

// The value of a "name=value" line, blanks trimmed; empty without "=".
std::string DependencyOfLine(const std::string& line) {
  // The first "=" divides the line, so "a=b=c" gives "b=c".
  size_t equals = line.find('=');
  return equals == std::string::npos ? std::string() : Trim(line.substr(equals + 1));
}

}  // namespace

std::string UnitNameFault(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.find('/') != std::string::npos) return "the name contains \"/\"";
  // With a signed char, bytes from 0x80 up would be negative and fall below 0x20, so names with
  // non-ASCII letters would be refused.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "the name contains a control character";
  }
  if (name[0] == '-') return "the name begins with \"-\"";
  return {};
}

std::string ReadServiceName() {
  return ReadName("ServiceName");
}

ServiceSettings ReadServiceSettings() {
  ServiceSettings settings;
  settings.ServiceName = ReadName("ServiceName");
  settings.DisplayName = ReadName("DisplayName");
  settings.Description = ReadIniString(kSection, "Description", "");
  settings.StartAfterInstall = ReadIniInteger(kSection, "StartAfterInstall", 0);
  for (const std::string& line : ReadIniSection(kDependenciesSection)) {
    std::string name = DependencyOfLine(line);
    if (name.empty()) continue;
    std::string fault = UnitNameFault(name);
    if (fault.empty()) fault = DependencyNameFault(name);
    if (fault.empty()) {
      settings.Dependencies.push_back(name);
    } else {
      settings.RefusedDependencies.push_back(SafeFormat("%s (%s)", name, fault));
    }
  }
  return settings;
}

}  // namespace grevik
