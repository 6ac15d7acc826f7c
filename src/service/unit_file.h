// The service's systemd unit: where its file lies and what it holds. The unit file existing
// is what "the service exists" means. The same text serves the unit that INSTALL writes and
// the one the Debian package installs; only the layout differs.
#pragma once

#include <string>
#include <vector>

#include "service/service_settings.h"

namespace grevik {

// The system user that the package makes for the service.
inline constexpr char kServiceUser[] = "grevik";

// Where and as whom the service runs. The sandbox leaves only WritableFolders writable.
struct TUnitLayout {
  std::string ProgramFile;
  std::string WorkingFolder;
  std::string User;
  // Each must exist when the service starts, unless OptionalFolders names it.
  std::vector<std::string> WritableFolders;
  std::vector<std::string> OptionalFolders;
  // A configured port below 1024 keeps the one capability that binding it needs.
  bool BindsPrivilegedPort = false;
};

// $GREVIK_UNIT_DIR, else /etc/systemd/system.
std::string UnitFolder();
// <unit folder>/<name>.service
std::string UnitFilePath(const std::string& service_name);

// The unit: Type=notify, the program without arguments, the layout's working folder and user,
// the dependencies as After= and Requires= (each "<name>.service", unless the name already ends
// in ".service" or ".target"), and the sandbox of a network server. The description goes in
// as UTF-8, converted from the settings' Windows-1251. Empty, with *error set, when a text cannot
// stand in a unit: a control character would end its line there and let the rest of the text be
// read as settings of its own.
std::string UnitFileText(const ServiceSettings& settings, const TUnitLayout& layout,
                         std::string* error);

}  // namespace grevik
