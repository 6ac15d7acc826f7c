// systemctl, the service manager's command: $GREVIK_SYSTEMCTL, else "systemctl" found through
// PATH. Every run is waited for, up to SystemctlTimeout.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace grevik {

std::string SystemctlProgram();

// $GREVIK_SYSTEMCTL_TIMEOUT seconds, else 120: longer than systemd's own start timeout
// (90 s), so that systemctl tells the outcome of a slow start itself.
std::chrono::milliseconds SystemctlTimeout();

// Runs systemctl with args. Empty when it ended with exit code 0; otherwise the reason, with
// what it wrote (its last few kB) on one line.
std::string RunSystemctl(const std::vector<std::string>& args);

}  // namespace grevik
