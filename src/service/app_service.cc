#include "service/app_service.h"

#include "log/log.h"
#include "service/service_manager.h"
#include "service/service_notify.h"
#include "service/terminal.h"
#include "support/safe_format.h"

namespace grevik {

TAppTavrinService::TAppTavrinService(ServiceSettings settings) : settings_(std::move(settings)) {
  for (const std::string& dependency : settings_.Dependencies) {
    LogInfo(SafeFormat("%s add Dependency %s", settings_.ServiceName, dependency));
  }
  for (const std::string& refused : settings_.RefusedDependencies) {
    LogError(SafeFormat("%s Dependency left out: %s", settings_.ServiceName, refused));
  }
}

void TAppTavrinService::AfterInstall() {
  if (settings_.StartAfterInstall <= 0) return;
  const std::string error = NetStartService(settings_.ServiceName);
  // An empty error gives "X is running" for a service X, any other "X is not running".
  LogInfo(SafeFormat("%s is %srunning", settings_.ServiceName, error.empty() ? "" : "not "));
  // The service is installed all the same; the failed start is told, not undone.
  if (!error.empty()) {
    LogError(error);
    PrintError(SafeFormat("Service \"%s\" not started: %s", settings_.ServiceName, error));
  }
}

void TAppTavrinService::OnStart() {
  LogInfo(SafeFormat("%s is started", settings_.ServiceName));
  NotifyReady();
}

void TAppTavrinService::OnStop() {
  NotifyStopping();
}

}  // namespace grevik
