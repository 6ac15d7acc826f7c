#include "service/app_service.h"

#include <windows.h>

#include "log/log.h"
#include "platform/win/handle.h"
#include "service/service_manager.h"
#include "service/terminal.h"
#include "service/win/service_handle.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

// The dependencies as the service manager takes them: names ended by NUL, the list by two.
std::string DependencyList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += name + '\0';
  return list + '\0';
}

std::string SystemError(const char* step) {
  return SafeFormat("%s: %s", step, SystemErrorText(GetLastError()));
}

std::string WriteDescription(const std::string& name, const std::string& description) {
  const std::string key = "system\\currentcontrolset\\services\\" + name;
  const LSTATUS status =
      RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), "description", REG_SZ, description.c_str(),
                      static_cast<DWORD>(description.size() + 1));
  return status == ERROR_SUCCESS ? std::string()
                                 : "can't write the description: " + SystemErrorText(status);
}

}  // namespace

TAppTavrinService::TAppTavrinService(TServiceSettings settings) : settings_(std::move(settings)) {
  for (const std::string& dependency : settings_.Dependencies) {
    LogInfo(SafeFormat("%s add Dependency %s", settings_.ServiceName, dependency));
  }
  for (const std::string& refused : settings_.RefusedDependencies) {
    LogError(SafeFormat("%s Dependency left out: %s", settings_.ServiceName, refused));
  }
}

std::string TAppTavrinService::Install(const std::string& program_file) {
  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return SystemError("can't open the service manager");
  const std::string dependencies = DependencyList(settings_.Dependencies);
  // The program path is quoted, so that a blank in it cannot make another program the service.
  const std::string command = "\"" + program_file + "\"";
  ServiceHandle service(CreateServiceA(manager.get(), settings_.ServiceName.c_str(),
                                       settings_.DisplayName.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                       SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                       nullptr, nullptr, dependencies.c_str(), nullptr, nullptr));
  if (!service) return SystemError("can't register the service");
  std::string error = WriteDescription(settings_.ServiceName, settings_.Description);
  if (!error.empty()) {
    DeleteService(service.get());
    return error;
  }
  AfterInstall();
  return {};
}

void TAppTavrinService::AfterInstall() {
  if (settings_.StartAfterInstall <= 0) return;
  const std::string error = NetStartService(settings_.ServiceName);
  LogInfo(SafeFormat("%s is %srunning", settings_.ServiceName, error.empty() ? "" : "not "));
  // The service is installed all the same; the failed start is told, not undone.
  if (!error.empty()) {
    LogError(error);
    PrintError(SafeFormat("Service \"%s\" not started: %s", settings_.ServiceName, error));
  }
}

std::string TAppTavrinService::Uninstall() {
  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return SystemError("can't open the service manager");
  ServiceHandle service(OpenServiceA(manager.get(), settings_.ServiceName.c_str(), DELETE));
  if (!service) return SystemError("can't open the service");
  if (!DeleteService(service.get())) return SystemError("can't remove the service");
  return {};
}

void TAppTavrinService::OnStart() {
  LogInfo(SafeFormat("%s is started", settings_.ServiceName));
}

void TAppTavrinService::OnStop() {}

}  // namespace grevik
