// A service run handed to the service manager. Windows: the service control manager's
// dispatcher, reached on a thread of its own, starts the service and sends its stop. systemd
// needs no dispatcher: the process it started is the service, and its stop comes as SIGTERM.
#pragma once

#include <functional>
#include <string>

namespace grevik {

// Runs serve as the service of that name, on this thread, and sets *exit_code to its result.
// The service counts as stopped only after serve has returned, so serve ends the process's
// session (log, single-instance guard) itself: the manager may end the process after that.
// False, with *error, when the process was not started by the service manager (the
// dispatcher fails at once); serve has not run then.
bool RunServiceDispatcher(const std::string& name, const std::function<int()>& serve,
                          int* exit_code, std::string* error);

// What a stop that the service manager asks for does; a stop asked before it is set runs it at
// once. Cleared by an empty function.
void SetServiceStopHandler(std::function<void()> stop);

}  // namespace grevik
