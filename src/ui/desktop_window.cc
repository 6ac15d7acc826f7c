#include "ui/desktop_window.h"

#include <QApplication>
#include <cstdlib>

#include "log/log.h"
#include "ui/main_window.h"

namespace grevik {

DesktopWindow::DesktopWindow(int argc, char** argv) : argc_(argc) {
  // Qt ends the process when the display cannot be opened; falling back to no display
  // lets the server run windowless instead.
  const bool platform_chosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
  if (!platform_chosen) setenv("QT_QPA_PLATFORM", "xcb;wayland;offscreen", 1);
  app_ = std::make_unique<QApplication>(argc_, argv);
  if (!platform_chosen) unsetenv("QT_QPA_PLATFORM");
  if (!platform_chosen && QGuiApplication::platformName() == "offscreen") {
    LogNote("DISPLAY NOT REACHABLE: RUNNING WITHOUT WINDOW ");
    return;
  }
  // The window comes back from the tray icon; hiding it must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  window_ = std::make_unique<MainWindow>();
  window_->SetOnClose([] { QCoreApplication::exit(0); });
}

DesktopWindow::~DesktopWindow() {
  window_.reset();
  app_.reset();
}

OperatorView& DesktopWindow::view() {
  return window_->view();
}

void DesktopWindow::Run(const TClients& clients, const TLocks& locks) {
  window_->Attach(&clients, &locks);
  window_->AppendVersionToCaption();
  window_->UpdateStatusBar();
  window_->show();
  QApplication::exec();
  window_->hide();
  window_->Attach(nullptr, nullptr);
}

void DesktopWindow::Quit() {
  // exit(), not quit(): a quit would ask the window to close, which it refuses while
  // clients are registered.
  QMetaObject::invokeMethod(
      app_.get(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace grevik
