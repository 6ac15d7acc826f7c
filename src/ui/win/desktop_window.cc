#include "ui/desktop_window.h"

#include "log/log.h"
#include "ui/win/main_window.h"

namespace grevik {

struct DesktopWindow::Toolkit {
  MainWindow window;
};

// A Windows desktop always has a display; Wine without X has none.
DesktopWindow::DesktopWindow(int, char**) : toolkit_(std::make_unique<Toolkit>()) {
  if (!Opened()) {
    LogNote("DISPLAY NOT REACHABLE: RUNNING WITHOUT WINDOW ");
    return;
  }
  toolkit_->window.SetOnClose([] { PostQuitMessage(0); });
}

DesktopWindow::~DesktopWindow() = default;

bool DesktopWindow::Opened() const {
  return toolkit_->window.hwnd() != nullptr;
}

OperatorView& DesktopWindow::view() {
  return toolkit_->window.view();
}

void DesktopWindow::Run(const TClients& clients, const TLocks& locks) {
  MainWindow& window = toolkit_->window;
  window.Attach(&clients, &locks);
  window.AppendVersionToCaption();
  window.UpdateStatusBar();
  window.Show();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  ShowWindow(window.hwnd(), SW_HIDE);
  window.Attach(nullptr, nullptr);
}

void DesktopWindow::Quit() {
  toolkit_->window.PostQuit();
}

}  // namespace grevik
