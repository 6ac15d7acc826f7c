// Where the unit that INSTALL writes runs the program: in place, beside its own files.
#pragma once

#include <string>

#include "service/unit_file.h"

namespace grevik {

// The program runs where it lies, with its folder as working folder, and writes that folder
// (start-up log, connection list, LOG/, LOGS/), the single-instance lock folder, and the
// folders of a log or connection list configured outside it by absolute path. It runs as the
// owner of its folder, or as "grevik" when root owns it: never as root.
TUnitLayout ProgramFolderLayout(const std::string& program_file);

// Whether [SERVER] TCPPort (read from server_ini with the profile reader, as the start-up
// reads it) or [HTTPServer] BindingPort (from ini) is a port from 1 to 1023.
bool PrivilegedPortConfigured(const std::string& server_ini, const std::string& ini);

}  // namespace grevik
