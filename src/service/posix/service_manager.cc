#include "service/service_manager.h"

#include "platform/program_file.h"
#include "service/unit_file.h"

namespace grevik {

bool StartedByServiceManager() {
  return EnvironmentHas("INVOCATION_ID");
}

std::string ServiceRegistration(const std::string& service_name) {
  return UnitFilePath(service_name);
}

std::string ServiceManagerName() {
  return "systemd";
}

std::string ServiceCommandText(const std::string& verb, const std::string& service_name) {
  return "systemctl " + verb + " " + service_name;
}

}  // namespace grevik
