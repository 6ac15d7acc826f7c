#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace grevik {
namespace {

// Every console event (Ctrl-C, Ctrl-Break, closing the window, logging off, shutting down)
// becomes one SIGTERM; later events are swallowed, since the C runtime would end the process
// at once on a signal that arrives before the first is handled. For the last three the system
// ends the process when the handler returns: it waits instead, until the orderly stop ends
// the process (or the system's grace time runs out).
BOOL WINAPI OnConsoleEvent(DWORD event) {
  static std::atomic<bool> raised{false};
  if (!raised.exchange(true)) std::raise(SIGTERM);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void AddStopSignals(boost::asio::signal_set& signals) {
  signals.add(SIGTERM);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool IsIgnoredSignal(int) {
  return false;
}

}  // namespace grevik
