#include "service/unit_file.h"

#include "platform/files.h"
#include "platform/program_file.h"

namespace grevik {

namespace {

constexpr char kDefaultUnitFolder[] = "/etc/systemd/system";

// systemd expands "%" specifiers in these values.
std::string EscapeSpecifiers(const std::string& value) {
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// ExecStart splits at blanks and reads quotes, backslashes and "$": a path that has any of
// them is written quoted, with "\" and "\"" escaped and "$" doubled.
std::string ExecPath(const std::string& path) {
  std::string escaped = EscapeSpecifiers(path);
  if (escaped.find_first_of(" \t\"'\\$;") == std::string::npos) return escaped;
  std::string out = "\"";
  for (char c : escaped) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out + "\"";
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string DependencyUnit(const std::string& name) {
  if (name.ends_with(".service") || name.ends_with(".target")) return name;
  return name + ".service";
}

}  // namespace

std::string UnitFolder() {
  std::string folder = EnvironmentValue("GREVIK_UNIT_DIR");
  return folder.empty() ? kDefaultUnitFolder : folder;
}

std::string UnitFilePath(const std::string& service_name) {
  return UnitFolder() + "/" + service_name + ".service";
}

bool ServiceExists(const std::string& machine, const std::string& service_name) {
  return machine.empty() && FileExists(UnitFilePath(service_name));
}

std::string UnitFileText(const TServiceSettings& settings, const std::string& program_file) {
  std::string after = "network-online.target";
  std::string requires_line;
  for (const std::string& dependency : settings.Dependencies) {
    after += " " + DependencyUnit(dependency);
    requires_line += (requires_line.empty() ? "Requires=" : " ") + DependencyUnit(dependency);
  }
  const std::string& description =
      settings.Description.empty() ? settings.DisplayName : settings.Description;
  std::string text = "[Unit]\nDescription=" + EscapeSpecifiers(description) + "\nAfter=" + after +
                     "\nWants=network-online.target\n";
  if (!requires_line.empty()) text += requires_line + "\n";
  text += "\n[Service]\nType=notify\nExecStart=" + ExecPath(program_file) +
          "\nWorkingDirectory=" + EscapeSpecifiers(FolderOf(program_file)) +
          "\nRestart=on-failure\nKillSignal=SIGTERM\nTimeoutStopSec=30\n"
          "\n[Install]\nWantedBy=multi-user.target\n";
  return text;
}

}  // namespace grevik
