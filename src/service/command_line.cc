/*
 * Keeps the program's arguments in one process-wide list and answers questions about them.
 * SetCommandLine fills the list and has to come first, because until then it is empty and each
 * lookup finds nothing. Switches are compared through IsSwitch with a set of allowed prefixes,
 * while options must match character for character. UnknownArguments collects what neither these
 * nor the language switch accept.
 */
#include "service/command_line.h"

#include "support/ansi.h"

namespace grevik {

namespace {

// The static is built on the first call, so its use does not depend on the initialization order of
// other source files. SetCommandLine assigns through the returned reference, so references or
// views into the old elements must not be kept across that call.
std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}

constexpr std::string_view kSwitchPrefixes = "-/\\";
// IsKnown is the one reader of this table. A new switch needs its word here besides the place that
// looks it up, or UnknownArguments would report it.
constexpr std::string_view kSwitches[] = {"INSTALL", "UNINSTALL", "START",
                                          "STOP",    "DESKTOP",   "SILENT"};
constexpr std::string_view kHelpOptions[] = {"--help", "-h", "-?"};
// Repeats kHelpOptions because IsKnown looks only here. A spelling added to kHelpOptions alone
// would print the help and still count as unknown; added here alone, it would be known but
// WantsHelp would miss it.
constexpr std::string_view kOptions[] = {"--help", "-h", "-?", "--version", "--check"};

// The size test comes first because arg[0] needs a character and a lone "-" has no word. One
// prefix character is dropped: for the word START, "/start" matches, but "--start" leaves "-start"
// and does not.
bool IsSwitch(std::string_view arg, std::string_view word, std::string_view prefixes) {
  return arg.size() >= 2 && prefixes.find(arg[0]) != std::string_view::npos &&
         AnsiSameText(arg.substr(1), word);
}

bool FindSwitch(std::string_view word, std::string_view prefixes) {
  for (const std::string& arg : Arguments()) {
    if (IsSwitch(arg, word, prefixes)) return true;
  }
  return false;
}

// The language switch takes any one leading character.
bool IsSaveLanguage(std::string_view arg) {
  // The first character is not examined: "-SAVELANGUAGE" and "xSaveLanguage" both match, while the
  // bare word loses its "S" and does not.
  return arg.size() >= 2 && AnsiSameText(arg.substr(1), "SAVELANGUAGE");
}

bool IsKnown(std::string_view arg) {
  for (std::string_view word : kSwitches) {
    // The full prefix set is used, so "\INSTALL" counts as known and is not reported, although
    // FindServiceAppSwitch does not match it.
    if (IsSwitch(arg, word, kSwitchPrefixes)) return true;
  }
  for (std::string_view option : kOptions) {
    if (arg == option) return true;
  }
  return IsSaveLanguage(arg);
}

}  // namespace

void SetCommandLine(std::vector<std::string> args) {
  Arguments() = std::move(args);
}

const std::vector<std::string>& CommandLine() {
  return Arguments();
}

bool FindCmdLineSwitch(std::string_view word) {
  return FindSwitch(word, kSwitchPrefixes);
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

bool WantsHelp() {
  for (std::string_view option : kHelpOptions) {
    if (HasOption(option)) return true;
  }
  return false;
}

std::vector<std::string> UnknownArguments() {
  std::vector<std::string> unknown;
  for (const std::string& arg : Arguments()) {
    if (!IsKnown(arg)) unknown.push_back(arg);
  }
  return unknown;
}

// The raw string keeps line breaks and backslashes as typed and ends at the first closing
// parenthesis followed by a double quote, so the text must not contain that pair. Nothing in it is
// taken from the tables or constants: a changed switch, variable or default, such as the 120
// seconds, has to be changed here by hand as well.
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
  --help, -h, -? print this text and end
  --version      print the version and end
  --check        read the settings as a start would, list every key with its value and
                 where it came from, flag unknown keys, unusable values, missing files and
                 ports in use; exit code 0 when all is well, 1 otherwise
Other arguments change nothing; each is warned about on standard error.

Stop a foreground run with Ctrl-C or SIGTERM; SIGHUP is ignored.

Environment:
  GREVIK_UNIT_DIR   folder of the unit file (default /etc/systemd/system)
  GREVIK_SYSTEMCTL  program that controls the service (default systemctl)
  GREVIK_SYSTEMCTL_TIMEOUT
                    seconds that -START, -STOP and -INSTALL wait for it (default 120)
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
