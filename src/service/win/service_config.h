// The texts that CreateService takes for the service's registration.
#pragma once

#include <string>
#include <vector>

namespace grevik {

// The program's path in double quotes, without arguments: unquoted, a blank in the path would
// let the service manager start "C:\Program.exe" for "C:\Program Files\...".
std::string ServiceCommandLine(const std::string& program_file);

// The dependencies, each a service name ended by NUL, the list ended by a second NUL.
std::string DependencyList(const std::vector<std::string>& names);

}  // namespace grevik
