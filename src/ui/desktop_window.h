// DesktopWindow: the operator window of a desktop run. It owns the Qt application, which
// lives on the thread that makes it (the main thread), and the window; the server's io and
// maintenance threads reach the window only through view().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "locks/locks.h"
#include "registry/clients.h"
#include "registry/operator_view.h"

class QApplication;

namespace grevik {

class MainWindow;

class DesktopWindow {
 public:
  // The application on the calling thread and the window, not yet shown. Check Opened()
  // before use: without a reachable display there is no window.
  DesktopWindow(int argc, char** argv);
  ~DesktopWindow();

  bool Opened() const { return window_ != nullptr; }
  // What the main object is given; translating the window goes through it too.
  OperatorView& view();

  // Shows the window over the tables (the caption gains the version) and runs its event
  // loop until the operator closes the program or Quit is called. The tables must outlive it.
  void Run(const TClients& clients, const TLocks& locks);
  // Ends Run from any thread: the administrator's stop, whether or not clients are registered.
  void Quit();

 private:
  // The command line Qt is given; it keeps pointers into it for the application's life.
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace grevik
