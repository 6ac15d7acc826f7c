// The running program's own file and folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace grevik {

// Full path of the running program file (resolved from /proc/self/exe).
std::string ProgramFileName();

// Folder of the program file, with its trailing delimiter.
std::string ProgramFolder();

// The delimiter of the paths the program builds: "/" on Linux, "\" on Windows.
extern const char kPathDelimiter;
// Whether c delimits path parts: "/", and on Windows also "\".
bool IsPathDelimiter(char c);
// The position of the last delimiter in path; npos when there is none.
size_t LastPathDelimiter(std::string_view path);

// The folder searched last for a settings file, with its trailing delimiter: /etc/ on Linux,
// %SystemRoot%\ on Windows.
std::string SystemSettingsFolder();

// Value of an environment variable; empty when it is not set.
std::string EnvironmentValue(const char* name);
bool EnvironmentHas(const char* name);

}  // namespace grevik
