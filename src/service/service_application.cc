#include "service/service_application.h"

#include "log/log.h"
#include "platform/program_file.h"
#include "service/command_line.h"
#include "service/install_message.h"
#include "service/service_manager.h"
#include "service/terminal.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

namespace {

constexpr int kExitFailed = 1;

// START or STOP, waited for: the outcome is printed, logged and the exit code.
int ControlService(const char* word, const char* done, const std::string& name,
                   std::string (*control)(const std::string&)) {
  // Logged before the call, which can block until systemctl ends or its time limit passes, so the
  // log shows the attempt meanwhile.
  LogNote(SafeFormat("Service \"%s\" %s ", name, word));
  const std::string error = control(name);
  LogNote(SafeFormat("Service \"%s\" %s=%s ", name, word, BoolText(error.empty())));
  if (error.empty()) {
    PrintOutput(SafeFormat("Service \"%s\" %s", name, done));
    return 0;
  }
  LogError(error);
  PrintError(SafeFormat("Service \"%s\" not %s: %s", name, done, error));
  return kExitFailed;
}

int NotInstalled(const std::string& name) {
  const std::string text =
      SafeFormat("Service \"%s\" is not installed (no %s): nothing to %s", name,
                 ServiceRegistration(name), FindCmdLineSwitch("START") ? "start" : "stop");
  LogNote(text);
  PrintError(text);
  return kExitFailed;
}

// The message box of the install step, unless SILENT.
int TellOutcome(const std::string& error, const char* success, const char* failure,
                const std::string& display_name) {
  const std::string text = error.empty() ? success : SafeFormat(failure, display_name, error);
  if (error.empty()) {
    LogNote(text);
  } else {
    LogError(text);
  }
  if (!FindServiceAppSwitch("SILENT")) ShowInstallOutcome(text, !error.empty());
  return error.empty() ? 0 : kExitFailed;
}

}  // namespace

int NotStartedByServiceManager(const std::string& name, const std::string& reason) {
  if (!reason.empty()) {
    LogError(reason);
    PrintError(reason);
  }
  const std::string text =
      ServiceExists("", name)
          ? SafeFormat(
                "Service \"%s\" is installed (%s) and runs under %s (%s); -DESKTOP runs "
                "the server here",
                name, ServiceRegistration(name), ServiceManagerName(),
                ServiceCommandText("start", name))
          : SafeFormat("Not started by %s and nothing to do: installing takes -INSTALL or /INSTALL",
                       ServiceManagerName());
  LogError(text);
  PrintError(text);
  return kExitFailed;
}

TAppTavrinService BeginServiceApplication() {
  SetServiceMode(true);
  LogNote("IS NOT DESKTOP ");
  return TAppTavrinService(ReadServiceSettings());
}

int RunServiceCommand(StartMode mode, const std::string& service_name) {
  switch (mode) {
    case StartMode::kStartService:
      return ControlService("START", "started", service_name, NetStartService);
    case StartMode::kStopService:
      return ControlService("STOP", "stopped", service_name, NetStopService);
    case StartMode::kServiceNotInstalled:
      return NotInstalled(service_name);
    default:
      break;
  }
  TAppTavrinService service = BeginServiceApplication();
  const std::string& display_name = service.settings().DisplayName;
  if (mode == StartMode::kInstall) {
    return TellOutcome(service.Install(ProgramFileName()), "Service installed successfully",
                       "Service \"%s\" failed to install with error: \"%s\"", display_name);
  }
  if (mode == StartMode::kUninstall) {
    return TellOutcome(service.Uninstall(), "Service uninstalled successfully",
                       "Service \"%s\" failed to uninstall with error: \"%s\"", display_name);
  }
  return NotStartedByServiceManager(service_name, "");
}

}  // namespace grevik
