#include "service/start_mode.h"

#include "service/command_line.h"
#include "service/service_manager.h"

namespace grevik {

bool IsDesktopMode(const std::string& machine, const std::string& service_name) {
  if (FindCmdLineSwitch("INSTALL") || FindCmdLineSwitch("UNINSTALL")) return false;
  if (!ServiceExists(machine, service_name)) return true;
  if (FindCmdLineSwitch("START") || FindCmdLineSwitch("STOP")) return false;
  return FindCmdLineSwitch("DESKTOP");
}

StartMode DecideStartMode(const std::string& service_name) {
  const bool control = FindCmdLineSwitch("START") || FindCmdLineSwitch("STOP");
  if (IsDesktopMode("", service_name)) {
    // A control switch never starts a second server beside the first.
    return control ? StartMode::kServiceNotInstalled : StartMode::kDesktop;
  }
  if (FindCmdLineSwitch("START")) return StartMode::kStartService;
  if (FindCmdLineSwitch("STOP")) return StartMode::kStopService;
  // A "\INSTALL" makes IsDesktopMode false but matches neither of these two tests, so the
  // environment decides in the last line.
  if (FindServiceAppSwitch("INSTALL")) return StartMode::kInstall;
  if (FindServiceAppSwitch("UNINSTALL")) return StartMode::kUninstall;
  return StartedByServiceManager() ? StartMode::kServiceRun : StartMode::kNoServiceManager;
}

}  // namespace grevik
