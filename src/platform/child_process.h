// Programs the server starts to control its own service (systemctl). Each is found through
// PATH, gets the server's environment and its working folder, and never a shell.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace grevik {

// Of a program's output only this many last bytes are kept: enough for its error message,
// however much it writes.
inline constexpr size_t kKeptOutputBytes = 4096;

struct CommandResult {
  // The program's exit code; -1 when it could not be started, ended by a signal or was killed
  // at the time limit (error then says which).
  int exit_code = -1;
  // The last kKeptOutputBytes of what it wrote to its standard output and error, in order.
  std::string output;
  std::string error;
};

// Runs argv and waits for its end, up to timeout; then it is killed with the programs it
// started itself.
CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

}  // namespace grevik
