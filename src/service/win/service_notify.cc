// Windows has no systemd to tell; the service control manager's side is still to come.
#include "service/service_notify.h"

namespace grevik {

void NotifyReady() {}

void NotifyStatus(const std::string&) {}

void NotifyStopping() {}

}  // namespace grevik
