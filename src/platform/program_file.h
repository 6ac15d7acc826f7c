// The running program's own file and folder.
#pragma once

#include <string>

namespace grevik {

// Full path of the running program file (resolved from /proc/self/exe).
std::string ProgramFileName();

// Folder of the program file, with its trailing "/".
std::string ProgramFolder();

// Value of an environment variable; empty when it is not set.
std::string EnvironmentValue(const char* name);
bool EnvironmentHas(const char* name);

}  // namespace grevik
