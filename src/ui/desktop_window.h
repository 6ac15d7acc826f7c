// DesktopWindow: the operator window of a desktop run, on the thread that makes it (the main
// thread): Qt's on Linux, the Win32 API's on Windows. The server's io and maintenance threads
// reach the window only through view().
#pragma once

#include <memory>

#include "locks/locks.h"
#include "registry/clients.h"
#include "registry/operator_view.h"

namespace grevik {

class DesktopWindow {
 public:
  // The window, not yet shown. Check Opened() before use: without a reachable display there
  // is no window.
  DesktopWindow(int argc, char** argv);
  ~DesktopWindow();

  bool Opened() const;
  // What the main object is given; translating the window goes through it too.
  OperatorView& view();

  // Shows the window over the tables (the caption gains the version) and runs its event
  // loop until the operator closes the program or Quit is called. The tables must outlive it.
  void Run(const TClients& clients, const TLocks& locks);
  // Ends Run from any thread: the administrator's stop, whether or not clients are registered.
  void Quit();

  struct Toolkit;  // the toolkit's application and window

 private:
  std::unique_ptr<Toolkit> toolkit_;
};

}  // namespace grevik
