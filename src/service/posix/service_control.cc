#include "service/service_control.h"

#include <charconv>

#include "platform/child_process.h"
#include "platform/program_file.h"
#include "service/command_output.h"
#include "service/service_manager.h"

namespace grevik {

namespace {

constexpr std::chrono::seconds kDefaultTimeout{120};

}  // namespace

std::string SystemctlProgram() {
  std::string program = EnvironmentValue("GREVIK_SYSTEMCTL");
  return program.empty() ? "systemctl" : program;
}

std::chrono::milliseconds SystemctlTimeout() {
  const std::string text = EnvironmentValue("GREVIK_SYSTEMCTL_TIMEOUT");
  int seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds <= 0) {
    return kDefaultTimeout;
  }
  return std::chrono::seconds(seconds);
}

std::string NetStartService(const std::string& name) {
  return RunSystemctl({"start", name});
}

std::string NetStopService(const std::string& name) {
  return RunSystemctl({"stop", name});
}

std::string RunSystemctl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{SystemctlProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string command = "systemctl";
  for (const std::string& arg : args) command += " " + arg;
  return CommandFailure(command, RunCommand(argv, SystemctlTimeout()));
}

}  // namespace grevik
