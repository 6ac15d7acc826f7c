#include "service/service_control.h"

#include <charconv>

#include "platform/child_process.h"
#include "platform/program_file.h"
#include "service/service_manager.h"
#include "support/ansi.h"
#include "support/safe_format.h"

namespace grevik {

namespace {

constexpr std::chrono::seconds kDefaultTimeout{120};

// The output's lines, trimmed and joined by blanks: one line for the log and the terminal.
std::string OneLine(const std::string& output) {
  std::string text;
  size_t begin = 0;
  while (begin < output.size()) {
    size_t end = output.find('\n', begin);
    if (end == std::string::npos) end = output.size();
    std::string line = Trim(std::string_view(output).substr(begin, end - begin));
    if (!line.empty()) text += (text.empty() ? "" : " ") + line;
    begin = end + 1;
  }
  return text;
}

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
  CommandResult result = RunCommand(argv, SystemctlTimeout());
  if (result.exit_code == 0) return {};
  std::string command = "systemctl";
  for (const std::string& arg : args) command += " " + arg;
  std::string reason = result.exit_code > 0
                           ? SafeFormat("%s ended with exit code %d", command, result.exit_code)
                           : command + ": " + result.error;
  std::string output = OneLine(result.output);
  return output.empty() ? reason : reason + ": " + output;
}

}  // namespace grevik
