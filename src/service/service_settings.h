// The service's identity and installation settings: sections [appservice] and
// [appservice.Dependencies] of the settings file.
#pragma once

#include <string>
#include <vector>

namespace grevik {

inline constexpr char kDefaultServiceName[] = "GrevikService";

struct ServiceSettings {
  std::string ServiceName = kDefaultServiceName;
  std::string DisplayName = kDefaultServiceName;
  std::string Description;
  int StartAfterInstall = 0;
  // Names of the services this one depends on, in section order, usable by the service manager.
  std::vector<std::string> Dependencies;
  // Dependencies left out, each with the reason, for the log.
  std::vector<std::string> RefusedDependencies;
};

// ServiceName, or the default when it is empty.
std::string ReadServiceName();
// Every setting; unreadable values keep their defaults.
ServiceSettings ReadServiceSettings();

// Why a name cannot name a unit file ("/" would lead out of the unit folder, a control
// character would break the file's lines, a leading "-" would read as an option of
// systemctl); empty when it can.
std::string UnitNameFault(const std::string& name);

}  // namespace grevik
