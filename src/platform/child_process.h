// Programs the server starts to control its own service (systemctl). Each is found through
// PATH, gets the server's environment and its working folder, and never a shell.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace grevik {

// RunHiddenCommand's answer for a program that still runs when it is looked at.
inline constexpr int kStillActive = 259;

struct CommandResult {
  // The program's exit code; -1 when it could not be started, ended by a signal or was killed
  // at the time limit (error then says which).
  int exit_code = -1;
  // What it wrote to its standard output and error, in order.
  std::string output;
  std::string error;
};

// Runs argv and waits for its end, up to timeout; then it is killed.
CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// Starts argv without waiting for it: -1 when it cannot be started (*error says why), its exit
// code when it has ended already, otherwise kStillActive. Its output goes where the server's
// goes.
int RunHiddenCommand(const std::vector<std::string>& argv, std::string* error);

}  // namespace grevik
