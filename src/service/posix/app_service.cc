#include "service/app_service.h"

#include "log/log.h"
#include "platform/files.h"
#include "service/service_control.h"
#include "service/service_manager.h"
#include "service/service_notify.h"
#include "service/terminal.h"
#include "service/unit_file.h"
#include "service/unit_layout.h"
#include "support/safe_format.h"

namespace grevik {

namespace {

// Empty when the name can name a unit file.
std::string NameError(const std::string& name) {
  std::string fault = UnitNameFault(name);
  return fault.empty() ? fault : SafeFormat("invalid service name \"%s\": %s", name, fault);
}

}  // namespace

std::string TAppTavrinService::Install(const std::string& program_file) {
  const std::string& name = settings_.ServiceName;
  if (std::string error = NameError(name); !error.empty()) return error;
  const std::string unit_file = UnitFilePath(name);
  if (FileExists(unit_file)) return unit_file + " already exists";
  std::string error;
  const std::string text = UnitFileText(settings_, ProgramFolderLayout(program_file), &error);
  if (!error.empty()) return error;
  if (!CreateNewFile(unit_file, text, &error)) {
    return SafeFormat("can't write %s: %s", unit_file, error);
  }
  error = RunSystemctl({"daemon-reload"});
  if (error.empty()) error = RunSystemctl({"enable", name});
  if (!error.empty()) {
    std::string ignored;
    RemoveFile(unit_file, &ignored);
    // systemd forgets the removed unit again.
    RunSystemctl({"daemon-reload"});
    return error;
  }
  AfterInstall();
  return {};
}

std::string TAppTavrinService::Uninstall() {
  const std::string& name = settings_.ServiceName;
  if (std::string error = NameError(name); !error.empty()) return error;
  const std::string unit_file = UnitFilePath(name);
  if (!FileExists(unit_file)) return unit_file + " does not exist";
  if (std::string error = RunSystemctl({"disable", name}); !error.empty()) return error;
  std::string error;
  if (!RemoveFile(unit_file, &error)) return SafeFormat("can't remove %s: %s", unit_file, error);
  return RunSystemctl({"daemon-reload"});
}

}  // namespace grevik
