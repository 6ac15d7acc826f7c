// The process entry: settings file name, logs, single-instance guard, the main object, the run
// until SIGINT or SIGTERM, and the orderly stop.
#pragma once

namespace grevik {

// Runs the server; returns the process exit code (0; the guard ends a second instance with
// 999 itself).
int ProcessMain(int argc, char** argv);

}  // namespace grevik
