// MainWindow: the operator's window (TForm1 to the language file). A toolbar, the list of
// connected clients with one row per client record, a status bar with the start moment, the
// running time and the number of clients, a pop-up menu, a tray icon and the modal locks
// window. Updates from the server's threads arrive through its view as queued events; every
// method runs on the window's thread.
#pragma once

#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <vector>

#include "locks/locks.h"
#include "registry/clients.h"
#include "support/date_time.h"
#include "ui/client_rows.h"
#include "ui/list_sort.h"
#include "ui/qt/locks_window.h"
#include "ui/qt/qt_component.h"
#include "ui/qt/report_list.h"
#include "ui/queued_operator_view.h"

class QLabel;

namespace grevik {

class MainWindow : public QMainWindow {
 public:
  // The window, hidden, with its caption "Pellaro" and an empty list.
  MainWindow();
  ~MainWindow() override;

  // What the server calls; hand it to the main object.
  QueuedOperatorView& view() { return *view_; }
  FormComponent& form() { return *form_; }

  // The tables the status bar counts and the locks window copies; both outlive the window's
  // use of them. Without them the count is 0 and the locks window empty.
  void Attach(const TClients* clients, const TLocks* locks);
  // Appends ", version " and the program's version to the caption.
  void AppendVersionToCaption();
  // Runs the queued updates now (they otherwise run as the event loop reaches them).
  void ApplyUpdates();

  // Handlers of the operator's actions.
  void siListLocksClick();
  void siHideWindowClick();
  void siCloseClick();
  void RxTrayIcon1Click();
  void Closeprogram1Click();
  void ListViewColumnClick(int column);
  void UpdateStatusBar();

  // Called once the operator's close has been accepted (the loop should end).
  void SetOnClose(std::function<void()> on_close) { on_close_ = std::move(on_close); }
  // The clock of the status bar's running time (tests set one).
  void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }

  QTreeWidget& list() const { return *list_; }
  QStatusBar& status_bar() const { return *status_bar_; }
  LocksWindow& locks_window() const { return *locks_window_; }
  const ListSort& sort() const { return rows_->sort(); }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildSpeedBar();
  void BuildPopupMenu();
  void BuildStatusBar();

  std::unique_ptr<QtForm> form_;
  std::unique_ptr<QueuedOperatorView> view_;
  QWidget* speed_bar_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  std::vector<QLabel*> panels_;
  QMenu* popup_ = nullptr;
  QTimer* timer_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  LocksWindow* locks_window_ = nullptr;
  std::vector<QObject*> components_;  // in the order the language file walks them

  std::unique_ptr<TreeRowList> row_list_;
  std::unique_ptr<ClientRows> rows_;
  const TClients* clients_ = nullptr;
  const TLocks* locks_ = nullptr;
  std::function<void()> on_close_;
  std::function<TDateTime()> clock_ = Now;
  bool closing_ = false;
  bool minimise_noted_ = false;
};

}  // namespace grevik
