// EORVO: the framework's exception, a message with a severity on the log-level scale
// (1 fatal, 2 error, 3 warning).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace grevik {

class EORVO : public std::runtime_error {
 public:
  EORVO(const std::string& message, uint8_t severity)
      : std::runtime_error(message), severity_(severity) {}
  uint8_t severity() const { return severity_; }

 private:
  uint8_t severity_;
};

}  // namespace grevik
