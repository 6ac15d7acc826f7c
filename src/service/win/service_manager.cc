#include "service/service_manager.h"

#include <windows.h>

#include <iterator>

#include "platform/win/handle.h"
#include "service/command_output.h"
#include "service/win/service_handle.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

// "net start" waits for the service to report running or stopped.
constexpr std::chrono::seconds kNetTimeout{120};

constexpr DWORD kPollMs = 50;

std::string StateText(const SERVICE_STATUS& status) {
  static const char* const kStates[] = {"unknown", "stopped",    "starting", "stopping",
                                        "running", "continuing", "pausing",  "paused"};
  const DWORD state = status.dwCurrentState < std::size(kStates) ? status.dwCurrentState : 0;
  std::string text = SafeFormat("the service is %s", kStates[state]);
  if (status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR) {
    return text + SafeFormat(" (exit code %d)", static_cast<int>(status.dwServiceSpecificExitCode));
  }
  if (status.dwWin32ExitCode != NO_ERROR)
    return text + ": " + SystemErrorText(status.dwWin32ExitCode);
  return text;
}

// Waits, up to the command's time, until the service has left the pending state. Wine's "net
// start" returns as soon as the service's process runs, before the service tells whether it
// serves.
std::string AwaitState(const std::string& name, DWORD pending, DWORD wanted) {
  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  ServiceHandle service(manager ? OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_STATUS)
                                : nullptr);
  if (!service) return "can't query the service: " + SystemErrorText(GetLastError());
  const auto deadline = std::chrono::steady_clock::now() + kNetTimeout;
  SERVICE_STATUS status{};
  for (;;) {
    if (!QueryServiceStatus(service.get(), &status)) {
      return "can't query the service: " + SystemErrorText(GetLastError());
    }
    if (status.dwCurrentState != pending || std::chrono::steady_clock::now() >= deadline) break;
    Sleep(kPollMs);
  }
  return status.dwCurrentState == wanted ? std::string() : StateText(status);
}

// The command, then the state it leads to; the first failure is the outcome.
std::string RunNet(const std::string& verb, const std::string& name, DWORD pending, DWORD wanted) {
  const std::string command = ServiceCommandText(verb, name);
  std::string error = CommandFailure(command, RunCommand({"net", verb, name}, kNetTimeout));
  if (!error.empty()) return error;
  error = AwaitState(name, pending, wanted);
  return error.empty() ? error : command + ": " + error;
}

}  // namespace

bool ServiceExists(const std::string& machine, const std::string& service_name) {
  ServiceHandle manager(
      OpenSCManagerA(machine.empty() ? nullptr : machine.c_str(), nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return false;
  ServiceHandle service(OpenServiceA(manager.get(), service_name.c_str(), SERVICE_ALL_ACCESS));
  return static_cast<bool>(service);
}

// A process the service manager did not start fails to reach the dispatcher at once.
bool StartedByServiceManager() {
  return true;
}

std::string ServiceRegistration(const std::string& service_name) {
  return "HKLM\\SYSTEM\\CurrentControlSet\\Services\\" + service_name;
}

std::string ServiceManagerName() {
  return "the service control manager";
}

std::string ServiceCommandText(const std::string& verb, const std::string& service_name) {
  return "net " + verb + " " + service_name;
}

std::string NetStartService(const std::string& name) {
  return RunNet("start", name, SERVICE_START_PENDING, SERVICE_RUNNING);
}

std::string NetStopService(const std::string& name) {
  return RunNet("stop", name, SERVICE_STOP_PENDING, SERVICE_STOPPED);
}

}  // namespace grevik
