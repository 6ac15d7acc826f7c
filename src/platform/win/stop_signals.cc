#include "platform/stop_signals.h"

#include <windows.h>

#include <csignal>

namespace grevik {
namespace {

// The C runtime turns Ctrl-C and Ctrl-Break into signals; a closing console is turned into
// SIGTERM here. Returning would let the system end the process at once: the handler waits
// instead, until the orderly stop ends the process (or the system's grace time runs out).
BOOL WINAPI OnConsoleClose(DWORD event) {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  std::raise(SIGTERM);
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void AddStopSignals(boost::asio::signal_set& signals) {
  signals.add(SIGINT);
  signals.add(SIGBREAK);
  signals.add(SIGTERM);
  SetConsoleCtrlHandler(OnConsoleClose, TRUE);
}

bool IsIgnoredSignal(int) {
  return false;
}

}  // namespace grevik
