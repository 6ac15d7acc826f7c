// The platform's service manager as the start-up sees it: systemd on Linux, the service
// control manager on Windows.
#pragma once

#include <string>

namespace grevik {

// Whether the service is installed (the machine name must be empty: this machine).
bool ServiceExists(const std::string& machine, const std::string& service_name);

// Whether the service manager started this process.
bool StartedByServiceManager();

// Where the service is registered, for messages: its unit file, or the service manager.
std::string ServiceRegistration(const std::string& service_name);

// Starts the service and waits until it runs or has failed ("net start <name>"; "systemctl
// start <name>" on Linux). Empty when it succeeded, otherwise the reason.
std::string NetStartService(const std::string& name);
// The same for stopping it.
std::string NetStopService(const std::string& name);

}  // namespace grevik
