#include "service/unit_file.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/program_file.h"
#include "service/service_manager.h"
#include "support/safe_format.h"

namespace grevik {

namespace {

constexpr char kDefaultUnitFolder[] = "/etc/systemd/system";
constexpr char kPackageUnitFolder[] = "/lib/systemd/system";

// What a network server needs of the system; the rest is taken away.
constexpr char kSandbox[] =
    "UMask=0027\n"
    "NoNewPrivileges=yes\n"
    "ProtectSystem=strict\n"
    "PrivateDevices=yes\n"
    "PrivateIPC=yes\n"
    "PrivateMounts=yes\n"
    "ProtectHostname=yes\n"
    "ProtectClock=yes\n"
    "ProtectKernelTunables=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectProc=invisible\n"
    "ProcSubset=pid\n"
    "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"
    "RestrictNamespaces=yes\n"
    "RestrictRealtime=yes\n"
    "RestrictSUIDSGID=yes\n"
    "LockPersonality=yes\n"
    "MemoryDenyWriteExecute=yes\n"
    "KeyringMode=private\n"
    "SystemCallArchitectures=native\n"
    "SystemCallFilter=@system-service\n"
    "SystemCallFilter=~@privileged @resources\n"
    "SystemCallErrorNumber=EPERM\n";

// Empty when the text can stand as a value in a unit file. systemd ends a line at CR, LF and
// NUL, and joins the next line to one that ends in a backslash.
std::string TextFault(const std::string& what, const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      return SafeFormat(
          "%s contains a control character (code %d), which would end the unit "
          "file's line there",
          what, static_cast<int>(c));
    }
  }
  if (text.ends_with('\\')) {
    return what + " ends with \"\\\", which would join the unit file's next line to it";
  }
  return {};
}

// systemd expands "%" specifiers in these values.
std::string EscapeSpecifiers(const std::string& value) {
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// One word of a list that systemd splits at blanks and unquotes with C escapes. The
// program's path is not expanded for "$" (only the arguments would be).
std::string Word(const std::string& value) {
  std::string escaped = EscapeSpecifiers(value);
  if (escaped.find_first_of(" \t\"'\\;") == std::string::npos) return escaped;
  std::string out = "\"";
  for (char c : escaped) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string DependencyUnit(const std::string& name) {
  if (name.ends_with(".service") || name.ends_with(".target")) return name;
  return name + ".service";
}

// The folders the service reaches: a home or temporary folder among them must stay visible.
bool AnyUnder(const TUnitLayout& layout, std::initializer_list<const char*> folders) {
  std::vector<std::string> paths = layout.WritableFolders;
  paths.insert(paths.end(), layout.OptionalFolders.begin(), layout.OptionalFolders.end());
  paths.push_back(layout.ProgramFile);
  paths.push_back(layout.WorkingFolder);
  for (const std::string& path : paths) {
    for (const char* folder : folders) {
      if (path.starts_with(folder)) return true;
    }
  }
  return false;
}

std::string ReadWritePaths(const TUnitLayout& layout) {
  if (layout.WritableFolders.empty() && layout.OptionalFolders.empty()) return {};
  std::string line = "ReadWritePaths=";
  for (const std::string& folder : layout.WritableFolders) line += Word(folder) + " ";
  // "-": systemd skips a folder that does not exist instead of failing the start.
  for (const std::string& folder : layout.OptionalFolders) line += Word("-" + folder) + " ";
  line.back() = '\n';
  return line;
}

// The settings that depend on the layout.
std::string LayoutSandbox(const TUnitLayout& layout) {
  std::string text = ReadWritePaths(layout);
  text += AnyUnder(layout, {"/home/", "/root/", "/run/user/"}) ? "ProtectHome=read-only\n"
                                                               : "ProtectHome=yes\n";
  if (!AnyUnder(layout, {"/tmp/", "/var/tmp/"})) text += "PrivateTmp=yes\n";
  // Only the service's own user: a login user's IPC objects are not the service's to remove.
  if (layout.User == kServiceUser) text += "RemoveIPC=yes\n";
  if (layout.BindsPrivilegedPort) {
    // A user namespace would hold the capability only inside it, not for the host's ports.
    return text +
           "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"
           "AmbientCapabilities=CAP_NET_BIND_SERVICE\n";
  }
  return text +
         "PrivateUsers=yes\n"
         "CapabilityBoundingSet=\n"
         "AmbientCapabilities=\n";
}

// Every text that goes into the unit, named for the error message.
std::string LayoutFault(const ServiceSettings& settings, const TUnitLayout& layout) {
  std::vector<std::pair<std::string, std::string>> texts = {
      {"the program's path", layout.ProgramFile},
      {"the working folder", layout.WorkingFolder},
      {"the user name", layout.User},
  };
  if (settings.Description.empty()) {
    texts.push_back({"[appservice] DisplayName", settings.DisplayName});
  } else {
    texts.push_back({"[appservice] Description", settings.Description});
  }
  for (const std::string& folder : layout.WritableFolders) texts.push_back({"a folder", folder});
  for (const std::string& folder : layout.OptionalFolders) texts.push_back({"a folder", folder});
  for (const std::string& name : settings.Dependencies) texts.push_back({"a dependency", name});
  for (const auto& [what, text] : texts) {
    if (std::string fault = TextFault(what, text); !fault.empty()) return fault;
  }
  // systemd refuses to run such a program ("Executable name contains special characters").
  if (layout.ProgramFile.find_first_of("\"'\\") != std::string::npos) {
    return "the program's path contains a quote or a backslash, which systemd does not run";
  }
  return {};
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
  if (!machine.empty()) return false;
  if (FileExists(UnitFilePath(service_name))) return true;
  return !EnvironmentHas("GREVIK_UNIT_DIR") &&
         FileExists(std::string(kPackageUnitFolder) + "/" + service_name + ".service");
}

std::string UnitFileText(const ServiceSettings& settings, const TUnitLayout& layout,
                         std::string* error) {
  *error = LayoutFault(settings, layout);
  if (!error->empty()) return {};
  std::string after = "network-online.target";
  std::string requires_line;
  for (const std::string& dependency : settings.Dependencies) {
    after += " " + DependencyUnit(dependency);
    requires_line += (requires_line.empty() ? "Requires=" : " ") + DependencyUnit(dependency);
  }
  const std::string& description =
      settings.Description.empty() ? settings.DisplayName : settings.Description;
  std::string text = "[Unit]\nDescription=" + EscapeSpecifiers(Utf8OfCp1251(description)) +
                     "\nAfter=" + after + "\nWants=network-online.target\n";
  if (!requires_line.empty()) text += requires_line + "\n";
  text += "\n[Service]\nType=notify\nExecStart=" + Word(layout.ProgramFile) +
          "\nWorkingDirectory=" + EscapeSpecifiers(layout.WorkingFolder) +
          "\nUser=" + EscapeSpecifiers(layout.User) +
          "\nRestart=on-failure\nKillSignal=SIGTERM\nTimeoutStopSec=30\n";
  return text + kSandbox + LayoutSandbox(layout) + "\n[Install]\nWantedBy=multi-user.target\n";
}

}  // namespace grevik
