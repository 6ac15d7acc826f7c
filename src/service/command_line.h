// The program's command line: the switches INSTALL, UNINSTALL, START, STOP, DESKTOP and
// SILENT, each an argument of one prefix character and the word in any letter case, anywhere
// among the arguments; SAVELANGUAGE after any one character; the options --help (-h, -?),
// --version and --check; and the texts of --help.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grevik {

// The program's arguments after the program name.
void SetCommandLine(std::vector<std::string> args);
const std::vector<std::string>& CommandLine();

// Whether an argument is "-", "/" or "\" followed by word, letter case ignored.
bool FindCmdLineSwitch(std::string_view word);
// The install step's own reading, which knows only "-" and "/" as prefixes: a "\INSTALL"
// leads to the service way but installs nothing.
bool FindServiceAppSwitch(std::string_view word);

// Whether an argument is exactly this option (--help, --version, --check).
bool HasOption(std::string_view option);
// --help, -h or -?.
bool WantsHelp();

// The arguments that are neither a switch nor an option of this program, in order. They
// change nothing; a start warns about each.
std::vector<std::string> UnknownArguments();

// What --help prints: the switches and the environment variables.
std::string HelpText(const std::string& program);

}  // namespace grevik
