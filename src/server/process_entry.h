// The process entry: settings file name, logs, the start mode, and one run path per mode:
// a desktop run (windowless without a display), a service run under systemd, or a start that
// only installs, removes, starts or stops the service. Only the desktop and service runs take
// the single-instance guard and create the main object.
#pragma once

namespace grevik {

// Runs the process; returns its exit code: 0, 1 when a service command or --check failed or
// a service or windowless run could not open its command listener (the guard ends a second
// server with 999 itself).
int ProcessMain(int argc, char** argv);

}  // namespace grevik
