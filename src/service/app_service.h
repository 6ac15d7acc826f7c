// TAppTavrinService: the server as a systemd service. It installs and removes its own unit
// and reports the service's start and stop to systemd.
#pragma once

#include <string>

#include "service/service_settings.h"

namespace grevik {

class TAppTavrinService {
 public:
  // Logs each dependency taken ("%s add Dependency %s") and each one left out.
  explicit TAppTavrinService(TServiceSettings settings);

  // Writes the unit file (refused when one exists), reloads systemd and enables the service,
  // then runs AfterInstall. A step that fails after the unit was written removes it again.
  // Empty on success, otherwise the error text.
  std::string Install(const std::string& program_file);
  // Disables the service, removes its unit file and reloads systemd; stops nothing. Empty on
  // success, otherwise the error text.
  std::string Uninstall();

  // The server serves: logs "%s is started" and tells systemd it is ready.
  void OnStart();
  // The orderly stop begins: tells systemd.
  void OnStop();

  const TServiceSettings& settings() const { return settings_; }

 private:
  // Starts the service when StartAfterInstall is above 0.
  void AfterInstall();

  TServiceSettings settings_;
};

}  // namespace grevik
