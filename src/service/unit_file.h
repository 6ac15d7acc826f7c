// The service's systemd unit: where its file lies and what it holds. The unit file existing
// is what "the service exists" means.
#pragma once

#include <string>

#include "service/service_settings.h"

namespace grevik {

// $GREVIK_UNIT_DIR, else /etc/systemd/system.
std::string UnitFolder();
// <unit folder>/<name>.service
std::string UnitFilePath(const std::string& service_name);

// Whether the service's unit file exists (the machine name must be empty: this machine).
bool ServiceExists(const std::string& machine, const std::string& service_name);

// The unit: Type=notify, the program without arguments, its folder as working folder, and
// the dependencies as After= and Requires= (each "<name>.service", unless the name already
// ends in ".service" or ".target").
std::string UnitFileText(const TServiceSettings& settings, const std::string& program_file);

}  // namespace grevik
