// The outcome of a service command (systemctl, net) as one text for the log and the
// administrator.
#pragma once

#include <string>

#include "platform/child_process.h"

namespace grevik {

// Empty when the command (named as command, for the text) ended with exit code 0; otherwise
// the reason, with what it wrote (its lines trimmed and joined by blanks).
std::string CommandFailure(const std::string& command, const CommandResult& result);

}  // namespace grevik
