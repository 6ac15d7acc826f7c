#include "service/command_line.h"

#include "support/ansi.h"

namespace grevik {

namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}

bool FindSwitch(std::string_view word, std::string_view prefixes) {
  for (const std::string& arg : Arguments()) {
    if (arg.size() < 2 || prefixes.find(arg[0]) == std::string_view::npos) continue;
    if (AnsiSameText(std::string_view(arg).substr(1), word)) return true;
  }
  return false;
}

}  // namespace

void SetCommandLine(std::vector<std::string> args) {
  Arguments() = std::move(args);
}

const std::vector<std::string>& CommandLine() {
  return Arguments();
}

bool FindCmdLineSwitch(std::string_view word) {
  return FindSwitch(word, "-/\\");
}

bool FindServiceAppSwitch(std::string_view word) {
  return FindSwitch(word, "-/");
}

bool HasOption(std::string_view option) {
  for (const std::string& arg : Arguments()) {
    if (arg == option) return true;
  }
  return false;
}

std::string HelpText(const std::string& program) {
  return "Usage: " + program + R"( [switch ...]

Runs the Grevik server in the foreground (with the operator window when a display is
available), or as the systemd service named by [appservice] ServiceName in the settings.
Without switches it runs in the foreground, unless the service's unit is installed.

Switches: "-", "/" or "\" and the word, in any letter case, anywhere on the command line.
  -INSTALL       write the service's unit file, reload systemd and enable the service
                 (and start it when [appservice] StartAfterInstall is above 0), then end
  -UNINSTALL     disable the service and remove its unit file (a running service goes on
                 until it is stopped), then end
  -START         start the installed service (systemctl start), then end
  -STOP          stop the installed service (systemctl stop), then end
  -DESKTOP       run in the foreground although the service is installed
  -SILENT        with -INSTALL or -UNINSTALL: print no outcome
  -SAVELANGUAGE  foreground run: write the current language's texts to its language file
  --help         print this text and end
  --version      print the version and end

Stop a foreground run with Ctrl-C or SIGTERM; SIGHUP is ignored.

Environment:
  GREVIK_UNIT_DIR   folder of the unit file (default /etc/systemd/system)
  GREVIK_SYSTEMCTL  program that controls the service (default systemctl)
  GREVIK_LOCK_DIR   folder of the single-instance lock file (default /run/lock, else /tmp)
  INVOCATION_ID     set by systemd: with the unit installed, the process is the service
  NOTIFY_SOCKET     set by systemd: where the service reports ready, status and stopping
  DISPLAY, WAYLAND_DISPLAY
                    a display: the foreground run shows the operator window
  ini               another folder to look for grevik.ini in

The settings file is the program file's name with ".ini", beside it.
)";
}

}  // namespace grevik
