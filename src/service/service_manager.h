// The platform's service manager as the start-up sees it: systemd on Linux, the service
// control manager on Windows.
#pragma once

#include <string>

namespace grevik {

// Whether the service is installed (the machine name must be empty: this machine).
bool ServiceExists(const std::string& machine, const std::string& service_name);

// Whether the service manager may have started this process. Windows cannot tell before the
// dispatcher is reached, so there it is always true and the dispatcher decides.
bool StartedByServiceManager();

// Where the service is registered, for messages: its unit file, or its key in the registry.
std::string ServiceRegistration(const std::string& service_name);
// The service manager's name, for messages: "systemd", "the service control manager".
std::string ServiceManagerName();
// The command that starts or stops the service (verb "start" or "stop"), for messages.
std::string ServiceCommandText(const std::string& verb, const std::string& service_name);

// Starts the service and waits until it runs or has failed ("net start <name>"; "systemctl
// start <name>" on Linux). Empty when it succeeded, otherwise the reason.
std::string NetStartService(const std::string& name);
// The same for stopping it.
std::string NetStopService(const std::string& name);

}  // namespace grevik
