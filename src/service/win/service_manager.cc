#include "service/service_manager.h"

#include <windows.h>

#include "platform/child_process.h"
#include "service/win/service_handle.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

// "net start" waits for the service to report running or stopped.
constexpr std::chrono::seconds kNetTimeout{120};

std::string RunNet(const char* verb, const std::string& name) {
  const CommandResult result = RunCommand({"net", verb, name}, kNetTimeout);
  if (result.exit_code == 0) return {};
  if (result.exit_code < 0) return SafeFormat("net %s %s: %s", verb, name, result.error);
  return SafeFormat("net %s %s ended with exit code %d", verb, name, result.exit_code);
}

}  // namespace

bool ServiceExists(const std::string& machine, const std::string& service_name) {
  ServiceHandle manager(
      OpenSCManagerA(machine.empty() ? nullptr : machine.c_str(), nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return false;
  ServiceHandle service(OpenServiceA(manager.get(), service_name.c_str(), SERVICE_QUERY_STATUS));
  return static_cast<bool>(service);
}

bool StartedByServiceManager() {
  return false;
}

std::string ServiceRegistration(const std::string&) {
  return "the service manager";
}

std::string NetStartService(const std::string& name) {
  return RunNet("start", name);
}

std::string NetStopService(const std::string& name) {
  return RunNet("stop", name);
}

}  // namespace grevik
