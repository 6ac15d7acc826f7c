#include "service/command_output.h"

#include <string_view>

#include "support/ansi.h"
#include "support/safe_format.h"

namespace grevik {

namespace {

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

std::string CommandFailure(const std::string& command, const CommandResult& result) {
  if (result.exit_code == 0) return {};
  std::string reason = result.exit_code > 0
                           ? SafeFormat("%s ended with exit code %d", command, result.exit_code)
                           : command + ": " + result.error;
  std::string output = OneLine(result.output);
  return output.empty() ? reason : reason + ": " + output;
}

}  // namespace grevik
