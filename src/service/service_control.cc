#include "service/service_control.h"

#include "platform/child_process.h"
#include "platform/program_file.h"
#include "support/ansi.h"
#include "support/safe_format.h"

namespace grevik {

namespace {

constexpr auto kSystemctlTimeout = std::chrono::seconds(60);
// Exit codes up to this one tell that the command ended (the rule of the platform it came from).
constexpr int kLastEndedCode = 32;

bool LaunchSystemctl(const char* verb, const std::string& name, std::string* launch_error) {
  std::string error;
  const int code = RunHiddenCommand({SystemctlProgram(), verb, name}, &error);
  if (launch_error) *launch_error = error;
  return code > kLastEndedCode;
}

std::string LastLine(const std::string& output) {
  std::string trimmed = Trim(output);
  size_t line_end = trimmed.find_last_of('\n');
  return line_end == std::string::npos ? trimmed : Trim(trimmed.substr(line_end + 1));
}

}  // namespace

std::string SystemctlProgram() {
  std::string program = EnvironmentValue("GREVIK_SYSTEMCTL");
  return program.empty() ? "systemctl" : program;
}

bool NetStartService(const std::string& name, std::string* launch_error) {
  return LaunchSystemctl("start", name, launch_error);
}

bool NetStopService(const std::string& name, std::string* launch_error) {
  return LaunchSystemctl("stop", name, launch_error);
}

std::string RunSystemctl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{SystemctlProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandResult result = RunCommand(argv, kSystemctlTimeout);
  if (result.exit_code == 0) return {};
  std::string command = "systemctl";
  for (const std::string& arg : args) command += " " + arg;
  std::string reason = result.exit_code > 0
                           ? SafeFormat("%s ended with exit code %d", command, result.exit_code)
                           : command + ": " + result.error;
  std::string last_line = LastLine(result.output);
  return last_line.empty() ? reason : reason + ": " + last_line;
}

}  // namespace grevik
