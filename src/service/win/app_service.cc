#include "service/app_service.h"

#include <windows.h>

#include "log/log.h"
#include "platform/win/handle.h"
#include "service/service_manager.h"
#include "service/terminal.h"
#include "service/win/service_config.h"
#include "service/win/service_handle.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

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

// Registers the service and writes its description; a description that cannot be written
// undoes the registration. The handles are closed before the service is started.
std::string RegisterService(const ServiceSettings& settings, const std::string& program_file) {
  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return SystemError("can't open the service manager");
  const std::string dependencies = DependencyList(settings.Dependencies);
  const std::string command = ServiceCommandLine(program_file);
  ServiceHandle service(CreateServiceA(manager.get(), settings.ServiceName.c_str(),
                                       settings.DisplayName.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                       SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                       nullptr, nullptr, dependencies.c_str(), nullptr, nullptr));
  if (!service) return SystemError("can't register the service");
  std::string error = WriteDescription(settings.ServiceName, settings.Description);
  if (!error.empty()) DeleteService(service.get());
  return error;
}

}  // namespace

std::string TAppTavrinService::Install(const std::string& program_file) {
  if (std::string error = RegisterService(settings_, program_file); !error.empty()) return error;
  AfterInstall();
  return {};
}

std::string TAppTavrinService::Uninstall() {
  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return SystemError("can't open the service manager");
  ServiceHandle service(OpenServiceA(manager.get(), settings_.ServiceName.c_str(), DELETE));
  if (!service) return SystemError("can't open the service");
  if (!DeleteService(service.get())) return SystemError("can't remove the service");
  return {};
}

}  // namespace grevik
