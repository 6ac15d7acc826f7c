#include "ui/desktop_window.h"

#include <QApplication>

#include "log/log.h"
#include "platform/program_file.h"
#include "ui/main_window.h"

namespace grevik {

DesktopWindow::DesktopWindow(int argc, char** argv) : args_(argv, argv + argc) {
  // Qt ends the process when the display cannot be opened; falling back to no display lets
  // the server run windowless instead. A platform the user chose is left alone.
  const bool platform_chosen = EnvironmentHas("QT_QPA_PLATFORM");
  if (!platform_chosen) {
    args_.push_back("-platform");
    args_.push_back("xcb;wayland;offscreen");
  }
  for (std::string& arg : args_) argv_.push_back(arg.data());
  argv_.push_back(nullptr);
  argc_ = static_cast<int>(args_.size());
  app_ = std::make_unique<QApplication>(argc_, argv_.data());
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
