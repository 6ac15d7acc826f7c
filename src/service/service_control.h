// systemctl, the service manager's command: $GREVIK_SYSTEMCTL, else "systemctl" found through
// PATH.
#pragma once

#include <string>
#include <vector>

namespace grevik {

std::string SystemctlProgram();

// Launches "systemctl start <name>" without waiting for it. True when it was launched and had
// not ended with an exit code of 32 or less when looked at (a quick success counts as false
// too); the answer only feeds the log. *launch_error, when given, says why it could not be
// launched, and stays empty when it was.
bool NetStartService(const std::string& name, std::string* launch_error = nullptr);
// The same with "systemctl stop <name>".
bool NetStopService(const std::string& name, std::string* launch_error = nullptr);

// Runs systemctl with args and waits for it (a minute at most). Empty when it ended with
// exit code 0; otherwise the reason, with the last line it wrote.
std::string RunSystemctl(const std::vector<std::string>& args);

}  // namespace grevik
