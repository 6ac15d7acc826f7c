// The starts that end without serving: INSTALL, UNINSTALL, START, STOP, and the service way
// outside systemd. None of them takes the single-instance guard or opens a listener.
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

}  // namespace grevik
