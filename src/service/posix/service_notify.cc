#include "service/service_notify.h"

#include <systemd/sd-daemon.h>

namespace grevik {

namespace {

// A status line ends at the first line break.
std::string OneLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

void NotifyReady() {
  sd_notify(0, "READY=1");
}

void NotifyStatus(const std::string& text) {
  sd_notify(0, ("STATUS=" + OneLine(text)).c_str());
}

void NotifyStopping() {
  sd_notify(0, "STOPPING=1");
}

}  // namespace grevik
