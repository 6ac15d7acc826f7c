// How INSTALL and UNINSTALL tell their outcome: on the console (standard output, or standard
// error for a failure), and on Windows also in a message box when the process has a desktop
// to show it on. Not called with SILENT.
#pragma once

#include <string>

namespace grevik {

void ShowInstallOutcome(const std::string& text, bool failed);

}  // namespace grevik
