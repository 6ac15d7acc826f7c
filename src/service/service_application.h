// The starts that end without serving: INSTALL, UNINSTALL, START, STOP, and the service way
// outside the service manager. None of them opens a listener, and only the last, on Windows
// (where the dispatcher tells), takes the single-instance guard.
#pragma once

#include <string>

#include "service/app_service.h"
#include "service/start_mode.h"

namespace grevik {

// The service way begins: ServiceMode is set, "IS NOT DESKTOP " logged, the service object
// made from the settings.
TAppTavrinService BeginServiceApplication();

// Runs one of the modes that end (every mode but kDesktop and kServiceRun), writes its log
// lines and tells the outcome on standard output or error. Returns the process exit code.
int RunServiceCommand(StartMode mode, const std::string& service_name);

// The service way, but the service manager did not start this process: says why (reason, the
// dispatcher's error, when there is one) and what to do instead. Returns the exit code.
int NotStartedByServiceManager(const std::string& name, const std::string& reason);

}  // namespace grevik
