#include "service/install_message.h"

#include "service/terminal.h"

namespace grevik {

void ShowInstallOutcome(const std::string& text, bool failed) {
  (failed ? PrintError : PrintOutput)(text);
}

}  // namespace grevik
