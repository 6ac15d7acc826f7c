// TAppTavrinService: the server as a service of the platform's service manager (a systemd
// unit, or a service of the Windows service control manager). It installs and removes its own
// registration and reports the service's start and stop to the manager.
#pragma once

#include <string>

#include "service/service_settings.h"

namespace grevik {

class TAppTavrinService {
 public:
  // Logs each dependency taken ("%s add Dependency %s") and each one left out.
  explicit TAppTavrinService(ServiceSettings settings);

  // systemd: writes the unit file (refused when one exists), reloads systemd and enables the
  // service. Windows: registers the service (own process, interactive, automatic start, the
  // quoted program path, the dependencies as services) and writes its description into its
  // registry key. Then runs AfterInstall. A step that fails after the registration undoes it.
  // Empty on success, otherwise the error text.
  std::string Install(const std::string& program_file);
  // Removes the registration (systemd: disables the service, removes its unit file and
  // reloads); stops nothing. Empty on success, otherwise the error text.
  std::string Uninstall();

  // The server serves: logs "%s is started" and tells the service manager it runs.
  void OnStart();
  // The orderly stop begins: tells the service manager.
  void OnStop();

  const ServiceSettings& settings() const { return settings_; }

 private:
  // Starts the service when StartAfterInstall is above 0.
  void AfterInstall();

  ServiceSettings settings_;
};

}  // namespace grevik
