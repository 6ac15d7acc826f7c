// How a start goes on, from the command line, the installed unit and the service manager.
#pragma once

#include <string>

namespace grevik {

enum class StartMode {
  kDesktop,              // serve in the foreground (with the window when there is a display)
  kStartService,         // "systemctl start", then end
  kStopService,          // "systemctl stop", then end
  kServiceNotInstalled,  // START or STOP without the unit: say so and end, serving nothing
  kInstall,              // write and enable the unit, then end
  kUninstall,            // disable and remove the unit, then end
  kServiceRun,           // serve as the service started by systemd
  kNoServiceManager,     // the service way, but systemd did not start this process: end
};

// In this order: INSTALL or UNINSTALL: false; no such service: true; START or STOP: false;
// otherwise whether DESKTOP is given.
bool IsDesktopMode(const std::string& machine, const std::string& service_name);

// The mode of this start for the service of that name.
StartMode DecideStartMode(const std::string& service_name);

}  // namespace grevik
