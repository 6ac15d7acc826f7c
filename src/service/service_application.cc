#include "service/service_application.h"

#include <cstdio>

#include "log/log.h"
#include "platform/program_file.h"
#include "service/command_line.h"
#include "service/service_control.h"
#include "service/unit_file.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

namespace {

constexpr int kExitFailed = 1;

void PrintLine(std::FILE* out, const std::string& text) {
  std::fprintf(out, "%s\n", text.c_str());
  std::fflush(out);
}

// START or STOP: the launch is not waited for; systemctl reports its own failures.
int ControlService(const char* word, const std::string& name,
                   bool (*control)(const std::string&, std::string*)) {
  LogNote(SafeFormat("Service \"%s\" %s ", name, word));
  std::string error;
  const bool result = control(name, &error);
  LogNote(SafeFormat("Service \"%s\" %s=%s ", name, word, BoolText(result)));
  if (error.empty()) return 0;
  LogError(error);
  PrintLine(stderr, SafeFormat("Service \"%s\": %s", name, error));
  return kExitFailed;
}

int NotInstalled(const std::string& name) {
  const std::string text =
      SafeFormat("Service \"%s\" is not installed (no %s): nothing to %s", name, UnitFilePath(name),
                 FindCmdLineSwitch("START") ? "start" : "stop");
  LogNote(text);
  PrintLine(stderr, text);
  return kExitFailed;
}

// The message box of the install step: the outcome on standard output unless SILENT.
int TellOutcome(const std::string& error, const char* success, const char* failure,
                const std::string& display_name) {
  const std::string text = error.empty() ? success : SafeFormat(failure, display_name, error);
  if (error.empty()) {
    LogNote(text);
  } else {
    LogError(text);
  }
  if (!FindServiceAppSwitch("SILENT")) PrintLine(stdout, text);
  return error.empty() ? 0 : kExitFailed;
}

// The service way outside systemd: installed and started bare, or a "\INSTALL", which only
// the mode decision reads as a switch.
int NoServiceManager(const std::string& name) {
  const std::string text =
      ServiceExists("", name)
          ? SafeFormat(
                "Service \"%s\" is installed (%s) and runs under systemd (systemctl start %s); "
                "-DESKTOP runs the server here",
                name, UnitFilePath(name), name)
          : std::string(
                "Not started by systemd and nothing to do: installing takes -INSTALL or "
                "/INSTALL");
  LogError(text);
  PrintLine(stderr, text);
  return kExitFailed;
}

}  // namespace

TAppTavrinService BeginServiceApplication() {
  SetServiceMode(true);
  LogNote("IS NOT DESKTOP ");
  return TAppTavrinService(ReadServiceSettings());
}

int RunServiceCommand(StartMode mode, const std::string& service_name) {
  switch (mode) {
    case StartMode::kStartService:
      return ControlService("START", service_name, NetStartService);
    case StartMode::kStopService:
      return ControlService("STOP", service_name, NetStopService);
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
  return NoServiceManager(service_name);
}

}  // namespace grevik
