#include "service/service_notify.h"

#include "service/win/service_status.h"

namespace grevik {

void NotifyReady() {
  ReportServiceState(SERVICE_RUNNING);
}

// The service manager has no status line.
void NotifyStatus(const std::string&) {}

void NotifyStopping() {
  ReportServiceState(SERVICE_STOP_PENDING);
}

}  // namespace grevik
