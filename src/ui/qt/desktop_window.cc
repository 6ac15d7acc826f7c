#include "ui/desktop_window.h"

#include <QApplication>
#include <string>
#include <vector>

#include "log/log.h"
#include "platform/program_file.h"
#include "ui/qt/main_window.h"

namespace grevik {

struct DesktopWindow::Toolkit {
  // The command line Qt is given; it keeps pointers into it for the application's life.
  std::vector<std::string> args;
  std::vector<char*> argv;
  int argc = 0;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<MainWindow> window;
};

DesktopWindow::DesktopWindow(int argc, char** argv) : toolkit_(std::make_unique<Toolkit>()) {
  Toolkit& qt = *toolkit_;
  qt.args.assign(argv, argv + argc);
  // Qt ends the process when the display cannot be opened; falling back to no display lets
  // the server run windowless instead. A platform the user chose is left alone.
  const bool platform_chosen = EnvironmentHas("QT_QPA_PLATFORM");
  if (!platform_chosen) {
    qt.args.push_back("-platform");
    qt.args.push_back("xcb;wayland;offscreen");
  }
  for (std::string& arg : qt.args) qt.argv.push_back(arg.data());
  qt.argv.push_back(nullptr);
  qt.argc = static_cast<int>(qt.args.size());
  qt.app = std::make_unique<QApplication>(qt.argc, qt.argv.data());
  if (!platform_chosen && QGuiApplication::platformName() == "offscreen") {
    LogNote("DISPLAY NOT REACHABLE: RUNNING WITHOUT WINDOW ");
    return;
  }
  // The window comes back from the tray icon; hiding it must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  qt.window = std::make_unique<MainWindow>();
  qt.window->SetOnClose([] { QCoreApplication::exit(0); });
}

DesktopWindow::~DesktopWindow() {
  toolkit_->window.reset();
  toolkit_->app.reset();
}

bool DesktopWindow::Opened() const {
  return toolkit_->window != nullptr;
}

OperatorView& DesktopWindow::view() {
  return toolkit_->window->view();
}

void DesktopWindow::Run(const TClients& clients, const TLocks& locks) {
  MainWindow& window = *toolkit_->window;
  window.Attach(&clients, &locks);
  window.AppendVersionToCaption();
  window.UpdateStatusBar();
  window.show();
  QApplication::exec();
  window.hide();
  window.Attach(nullptr, nullptr);
}

void DesktopWindow::Quit() {
  // exit(), not quit(): a quit would ask the window to close, which it refuses while
  // clients are registered.
  QMetaObject::invokeMethod(
      toolkit_->app.get(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace grevik
