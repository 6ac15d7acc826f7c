/*
 * Registers three signals, of which IsIgnoredSignal singles out SIGHUP as not stopping the
 * process.
 */
#include "platform/stop_signals.h"

#include <csignal>

namespace grevik {

void AddStopSignals(boost::asio::signal_set& signals) {
  signals.add(SIGINT);
  signals.add(SIGTERM);
  signals.add(SIGHUP);
}

bool IsIgnoredSignal(int signal) {
  return signal == SIGHUP;
}

}  // namespace grevik
