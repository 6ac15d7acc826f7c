// The operating system's requests to stop the process, as signals of a signal_set. Linux:
// SIGINT and SIGTERM ask for the orderly stop; SIGHUP is only noted, so that a closed terminal
// does not stop the server. Windows: Ctrl-C, Ctrl-Break, closing the console window, logging
// off and shutting down ask for it, as one SIGTERM; for the last three the system waits a few
// seconds before it ends the process, time the orderly stop uses.
#pragma once

#include <boost/asio/signal_set.hpp>

namespace grevik {

// Adds the signals above to signals.
void AddStopSignals(boost::asio::signal_set& signals);

// Whether a signal of the set is only to be noted (SIGHUP).
bool IsIgnoredSignal(int signal);

}  // namespace grevik
