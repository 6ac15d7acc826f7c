// The state that a service run reports to the service control manager. Outside a service run
// (no dispatcher reached) nothing is reported.
#pragma once

#include <windows.h>

namespace grevik {

// SERVICE_START_PENDING, SERVICE_RUNNING, SERVICE_STOP_PENDING or SERVICE_STOPPED; exit_code is
// the process's, told with SERVICE_STOPPED.
void ReportServiceState(DWORD state, int exit_code = 0);

}  // namespace grevik
