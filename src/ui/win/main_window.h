// MainWindow: the operator's window on the Win32 API (TForm1 to the language file). A
// toolbar, the list of connected clients with one row per client record, a status bar with
// the start moment, the running time and the number of clients, a pop-up menu, a tray icon
// and the modal locks window. Updates from the server's threads arrive through its view as
// queued updates, woken by a posted message; every method runs on the window's thread.
#pragma once

#include <functional>
#include <memory>

#include "locks/locks.h"
#include "registry/clients.h"
#include "support/date_time.h"
#include "ui/client_rows.h"
#include "ui/queued_operator_view.h"
#include "ui/win/locks_window.h"
#include "ui/win/report_list.h"
#include "ui/win/status_timer.h"
#include "ui/win/tray_icon.h"
#include "ui/win/win_api.h"
#include "ui/win/win_component.h"

namespace grevik {

// The window classes, by which tools find the windows.
inline constexpr wchar_t kMainWindowClass[] = L"GrevikOperatorWindow";
inline constexpr wchar_t kLocksWindowClass[] = L"GrevikLocksWindow";

class MainWindow {
 public:
  // The window, hidden, with its caption "Pellaro" and an empty list; without a display
  // (Wine without X) hwnd() is none and nothing else may be used.
  MainWindow();
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // What the server calls; hand it to the main object.
  QueuedOperatorView& view() { return *view_; }
  FormComponent& form() { return *form_; }

  // The tables the status bar counts and the locks window copies; both outlive the window's
  // use of them. Without them the count is 0 and the locks window empty.
  void Attach(const TClients* clients, const TLocks* locks);
  // Appends ", version " and the program's version to the caption.
  void AppendVersionToCaption();
  // Shows the window (again); from then on row updates are queued.
  void Show();
  // Runs the queued updates now (they otherwise run as the message loop reaches them).
  void ApplyUpdates();

  // Handlers of the operator's actions.
  void siListLocksClick();
  void siHideWindowClick();
  void siCloseClick();
  void RxTrayIcon1Click();
  void Closeprogram1Click();
  void ListViewColumnClick(int column);
  void UpdateStatusBar();

  // From any thread: ends the message loop (and any modal one) whether or not clients are
  // registered.
  void PostQuit();
  // Called once the operator's close has been accepted (the loop should end).
  void SetOnClose(std::function<void()> on_close) { on_close_ = std::move(on_close); }
  // The clock of the status bar's running time (tests set one).
  void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }

  HWND hwnd() const { return hwnd_; }
  HWND list() const { return list_; }
  HWND status_bar() const { return status_bar_; }
  HWND speed_bar() const { return speed_bar_; }
  LocksWindow& locks_window() const { return *locks_window_; }
  const TrayIcon& tray() const { return *tray_; }
  const ClientRows& rows() const { return *rows_; }

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void BuildControls();
  void BuildPopupMenu();
  void BuildForm();
  void Layout();
  void ShowAs(int how);
  bool OnCommand(int command);
  LRESULT OnNotify(const NMHDR& header);

  HWND hwnd_ = nullptr;
  HICON icon_ = nullptr;
  HIMAGELIST images_ = nullptr;
  HWND speed_bar_ = nullptr;
  HWND list_ = nullptr;
  HWND status_bar_ = nullptr;
  HMENU popup_ = nullptr;
  UINT taskbar_created_ = 0;
  std::unique_ptr<StatusTimer> timer_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<LocksWindow> locks_window_;
  std::unique_ptr<WinForm> form_;
  std::unique_ptr<QueuedOperatorView> view_;
  std::unique_ptr<ListViewRows> row_list_;
  std::unique_ptr<ClientRows> rows_;

  const TClients* clients_ = nullptr;
  const TLocks* locks_ = nullptr;
  std::function<void()> on_close_;
  std::function<TDateTime()> clock_ = Now;
  bool minimise_noted_ = false;
};

}  // namespace grevik
