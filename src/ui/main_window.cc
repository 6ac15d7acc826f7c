/*
 * Builds the operator's main window and keeps its connection list and status bar in step with the
 * server. Changes arrive through a queued view, whose callback posts an event; the window then
 * takes the waiting batch and applies it on its own thread. A map from client id to row finds the
 * row to change and must be kept in step with the list. The tables are read directly only for the
 * client count and the lock list, both under RegistryLock. Closing is refused while clients are
 * registered.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "log/log.h"
#include "protocol/registry_lock.h"
#include "support/safe_format.h"
#include "support/settings.h"
#include "support/version.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"

namespace grevik {

namespace {

constexpr int kSpeedBarHeight = 63;
// One minute, the finest unit the running time shows, so that panel lags by less than about a
// minute.
constexpr int kStatusTimerMs = 60000;
constexpr int kDebugLevel = 50;
constexpr char kCloseRefusal[] =
    "There are connections to the Pellaro.\r\nPlease disconnect clients and repeat the operation.";

// A registered type cannot collide with Qt's own events or with others registered in this process,
// so event() can recognise it by the number alone.
const QEvent::Type kViewUpdatesEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The cells carry no names, so this order must match the one in ClientRowCells.
const std::vector<ReportColumn> kClientColumns = {
    {"Connect", 60},           {"Computer", 80}, {"User", 100},
    {"Project", 48},           {"Module", 48},   {"Time registration", 110},
    {"Time last seanse", 110}, {"IP", 110},      {"Port", 50},
};

struct Panel {
  int width;
  Qt::Alignment alignment;
};
// UpdateStatusBar writes the first three panels by index, so their order is fixed; it gives the
// fourth no text.
const Panel kPanels[] = {{100, Qt::AlignCenter},
                         {80, Qt::AlignCenter},
                         {150, Qt::AlignCenter},
                         {50, Qt::AlignLeft | Qt::AlignVCenter}};

// The window's and the tray's image: a server rack in the product's blue.
QIcon ProgramIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(2, 2, 28, 28, 5, 5);
  painter.setBrush(QColor(0xe8, 0xf0, 0xfa));
  for (int y : {7, 14, 21}) painter.drawRect(7, y, 18, 4);
  painter.setBrush(QColor(0x4c, 0xd1, 0x37));
  // Each dot is centred at y + 1, the middle of its bar: the bar from 7 to 11 has its dot at 9.
  for (int y : {8, 15, 22}) painter.drawEllipse(QPointF(22, y + 1), 1.3, 1.3);
  return QIcon(pixmap);
}

}  // namespace

MainWindow::MainWindow() {
  setObjectName("Form1");
  setWindowTitle("Pellaro");
  // No system menu and no minimise, maximise or close buttons: the window closes from within.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowIcon(ProgramIcon());
  setFont(QFont("Arial", 8));
  resize(1123, 590);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Set before BuildSpeedBar runs, which takes centralWidget() as its parent and would otherwise
  // get null.
  setCentralWidget(central);
  BuildSpeedBar();
  list_ = MakeReportList(central, "ListView1", kClientColumns, false);
  list_->header()->setSortIndicatorShown(false);
  connect(list_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { ListViewColumnClick(column); });
  components_.push_back(list_);
  layout->addWidget(speed_bar_);
  layout->addWidget(list_);
  BuildStatusBar();
  BuildPopupMenu();

  timer_ = new QTimer(this);
  timer_->setObjectName("Timer1");
  timer_->setInterval(kStatusTimerMs);
  connect(timer_, &QTimer::timeout, this, [this] { UpdateStatusBar(); });
  timer_->start();

  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setObjectName("RxTrayIcon1");
  // The activation reason is ignored, so whatever kind of click Qt reports brings the window back.
  connect(tray_, &QSystemTrayIcon::activated, this, [this] { RxTrayIcon1Click(); });
  tray_->show();

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { siHideWindowClick(); });

  locks_window_ = new LocksWindow(this);
  components_.push_back(timer_);
  components_.push_back(tray_);
  // The lock window's controls join this list, so that one form covers both windows.
  for (QObject* component : locks_window_->Components()) components_.push_back(component);
  // Every control the form is to know must be in components_ by now, and the view below needs the
  // form's pointer, so these steps come last.
  form_ = std::make_unique<QtForm>(this, "TForm1", components_);
  // postEvent may be called from any thread and returns at once. Qt delivers the event on the
  // window's thread and deletes it afterwards.
  view_ = std::make_unique<QueuedOperatorView>(
      [this] { QCoreApplication::postEvent(this, new QEvent(kViewUpdatesEvent)); }, form_.get());
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildSpeedBar() {
  speed_bar_ = new QWidget(centralWidget());
  speed_bar_->setObjectName("SpeedBar1");
  speed_bar_->setFixedHeight(kSpeedBarHeight);
  components_.push_back(speed_bar_);
  auto* layout = new QHBoxLayout(speed_bar_);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(2);
  struct Button {
    const char* name;
    const char* caption;
    QStyle::StandardPixmap icon;
    void (MainWindow::*click)();
  };
  // One row per button, from left to right. The member pointer is connected to the click, so a new
  // button needs only a row here and its handler.
  const Button buttons[] = {
      {"siListLocks", "List locks", QStyle::SP_FileDialogDetailedView,
       &MainWindow::siListLocksClick},
      {"siHideWindow", "Hide window", QStyle::SP_TitleBarMinButton, &MainWindow::siHideWindowClick},
      {"siClose", "Close", QStyle::SP_DialogCloseButton, &MainWindow::siCloseClick},
  };
  for (const Button& spec : buttons) {
    auto* button = new QToolButton(speed_bar_);
    button->setObjectName(spec.name);
    button->setText(spec.caption);
    button->setIcon(style()->standardIcon(spec.icon));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFixedSize(100, 50);
    connect(button, &QToolButton::clicked, this, spec.click);
    layout->addWidget(button);
    components_.push_back(button);
  }
  layout->addStretch();
}

void MainWindow::BuildPopupMenu() {
  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  components_.push_back(popup_);
  // The menu entries call the same handlers as the buttons, and siClose ends in Closeprogram1Click
  // as well, so both routes behave alike.
  auto add = [this](const char* name, const char* caption, void (MainWindow::*click)()) {
    QAction* action = popup_->addAction(caption, this, click);
    action->setObjectName(name);
    components_.push_back(action);
  };
  add("ListLocks1", "List locks", &MainWindow::siListLocksClick);
  add("HideWindow1", "Hide window", &MainWindow::siHideWindowClick);
  // The separator has no caption and is therefore left out of components_.
  popup_->addSeparator()->setObjectName("N1");
  add("Closeprogram1", "Close program", &MainWindow::Closeprogram1Click);
}

void MainWindow::BuildStatusBar() {
  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName("StatusBar1");
  for (const Panel& spec : kPanels) {
    auto* panel = new QLabel(status_bar_);
    // Wider when a translation or the font needs it.
    panel->setMinimumWidth(spec.width);
    panel->setAlignment(spec.alignment);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_bar_->addWidget(panel);
    panels_.push_back(panel);
  }
  setStatusBar(status_bar_);
  components_.push_back(status_bar_);
}

// The window borrows the tables and does not own them. Passing null detaches it: the count then
// reads 0 and the lock list comes up empty, so nothing reaches tables that are about to go.
void MainWindow::Attach(const TClients* clients, const TLocks* locks) {
  clients_ = clients;
  locks_ = locks;
}

void MainWindow::AppendVersionToCaption() {
  // Appends to the current title, so a title set earlier is kept, but a second call would add the
  // version twice.
  setWindowTitle(windowTitle() + ", version " + QtText(VersionText(ProgramVersion())));
}

bool MainWindow::event(QEvent* event) {
  if (event->type() != kViewUpdatesEvent) return QMainWindow::event(event);
  // The event carries no data; it only wakes this thread to fetch the changes from view_.
  ApplyUpdates();
  return true;
}

void MainWindow::ApplyUpdates() {
  bool status = false;
  // Updates are applied in the order taken, so a client added and then removed within one batch
  // leaves no row behind.
  for (const ViewUpdate& update : view_->Take()) {
    switch (update.kind) {
      case ViewUpdate::Kind::kListBox:
        UpdateListBox(update, false);
        break;
      case ViewUpdate::Kind::kRefreshRow:
        // A refresh never creates a row. If a visible list lacks the client, only the status bar
        // is rewritten; if the window is hidden, UpdateListBox drops the update.
        if (isVisible() && rows_.count(update.client_id) == 0) {
          status = true;
        } else {
          UpdateListBox(update, true);
        }
        break;
      case ViewUpdate::Kind::kRemoveRow:
        // Done even while the window is hidden, unlike the other row changes, so that a departed
        // client has no old row when the window returns.
        RemoveClientRow(update.client_id);
        break;
      case ViewUpdate::Kind::kStatusBar:
        status = true;  // one rewrite for the whole batch
        break;
    }
  }
  if (status) UpdateStatusBar();
}

// Stops exceptions here, because they must not travel through Qt's event loop. A failed row is
// logged and the rest of the batch still gets applied.
void MainWindow::UpdateListBox(const ViewUpdate& update, bool is_list_index) {
  try {
    InternalUpdateListBox(update, is_list_index);
  } catch (const std::exception& e) {
    LogError(SafeFormat("InternalUpdateListBox EXCEPTION:: E.Message=%s", e.what()));
  }
}

// With is_list_index false a missing row is created, with true it is left missing. While the
// window is hidden nothing is written at all.
void MainWindow::InternalUpdateListBox(const ViewUpdate& update, bool is_list_index) {
  if (!isVisible()) return;
  QTreeWidgetItem* row = nullptr;
  if (auto it = rows_.find(update.client_id); it != rows_.end()) row = it->second;
  if (!row && !is_list_index) {
    // Giving the list to the constructor inserts the row at once. sort_ is not consulted, so the
    // row is not placed by the clicked column until the next header click.
    row = new QTreeWidgetItem(list_);
    rows_.emplace(update.client_id, row);
  }
  // The row's index costs a scan: only when the lines are written.
  const bool trace = LogWants(kDebugLevel);
  // The index serves the trace lines only; -1 there means that the client has no row.
  const int index = row && trace ? list_->indexOfTopLevelItem(row) : -1;
  if (trace) {
    LogDebug(SafeFormat(">>>>> CALL UpdateListBox Step1: AIndex=%d; IsListIndex=%s", index,
                        BoolText(is_list_index)));
  }
  if (!row) return;
  SetRowCells(*row, update.cells);
  if (trace) LogDebug(SafeFormat(">>>>> EXIT UpdateListBox : AIndex=%d", index));
}

void MainWindow::RemoveClientRow(int32_t client_id) {
  auto it = rows_.find(client_id);
  if (it == rows_.end()) return;
  // Deleting the item also takes it out of the list. The map entry must go with it, or a later
  // update would write through a dangling pointer.
  delete it->second;
  rows_.erase(it);
}

// A short hold on the window's thread; the server's threads never wait for the window.
int MainWindow::ClientCount() const {
  // Before Attach and after detaching there are no tables; 0 then also lets the program close.
  if (!clients_) return 0;
  std::lock_guard lock(RegistryLock());
  return clients_->Count();
}

// Recomputes all three texts on each call, so a skipped or repeated call does no harm. A start at
// 09:00 seen at 11:35 shows "02:35". Call it on the window's thread, since it sets label texts.
void MainWindow::UpdateStatusBar() {
  const TDateTime start = StartTime();
  panels_[0]->setText(QtText(StartPanelText(start)));
  panels_[1]->setText(QtText(RunningPanelText(clock_(), start)));
  panels_[2]->setText(QtText(ClientsPanelText(ClientCount())));
}

void MainWindow::siListLocksClick() {
  std::vector<LockRowTexts> rows;
  if (locks_) {
    // A copy, so the window never sees a change half made and holds the lock only briefly.
    std::lock_guard lock(RegistryLock());
    rows.reserve(locks_->items().size());
    for (const auto& [id, item] : locks_->items()) rows.push_back(LockRowCells(*item));
  }
  // RegistryLock is already released here. exec() runs until the operator closes the dialog, and
  // holding the lock that long would block every thread that needs it.
  locks_window_->SetRows(rows);
  locks_window_->exec();
  locks_window_->SpeedForm1Deactivate();
}

void MainWindow::siHideWindowClick() {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    hide();
    return;
  }
  // Without a notification area a hidden window could never come back.
  if (!minimise_noted_) {
    // Logged once per window, not at each click.
    LogNote("No notification area: the window is minimised instead of hidden");
    minimise_noted_ = true;
  }
  showMinimized();
}

void MainWindow::siCloseClick() {
  Closeprogram1Click();
}

void MainWindow::RxTrayIcon1Click() {
  // show() alone would leave a minimised window minimised. raise() and activateWindow() then bring
  // it to the front and ask for the focus.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::Closeprogram1Click() {
  if (ClientCount() > 0) {
    auto* box = new QMessageBox(QMessageBox::Warning, "Warning", QtText(kCloseRefusal),
                                QMessageBox::Ok, this);
    // open() returns at once, so the box must outlive this call; it deletes itself when closed
    // instead of piling up under the window with each refusal.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return;
  }
  // Set before close(), because closeEvent refuses while it is false. The callback comes last and
  // is optional; in a desktop run it ends the event loop, which does not stop by itself when the
  // window closes.
  closing_ = true;
  close();
  if (on_close_) on_close_();
}

void MainWindow::ListViewColumnClick(int column) {
  // Comes first, so that the comparisons below use the new direction.
  sort_.Click(column);
  QList<QTreeWidgetItem*> rows;
  while (list_->topLevelItemCount() > 0) rows.append(list_->takeTopLevelItem(0));
  // Taking the rows out does not delete them, so the pointers in rows_ stay valid. The sort is
  // stable: sorting by User and then by Project keeps the users in order within each project, in
  // either direction.
  std::stable_sort(rows.begin(), rows.end(), [this, column](auto* a, auto* b) {
    return sort_.Compare(RowCellText(*a, column), RowCellText(*b, column)) < 0;
  });
  list_->addTopLevelItems(rows);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  view_->SetVisible(true);
}

void MainWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  view_->SetVisible(isVisible());  // still visible when only minimised
}

// Only "Close" and "Close program" end the program.
void MainWindow::closeEvent(QCloseEvent* event) {
  // Closeprogram1Click sets closing_ only after its client check, so a close request from the
  // window manager is refused even when no client is registered.
  if (closing_) {
    QMainWindow::closeEvent(event);
  } else {
    event->ignore();
  }
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  // popup() returns at once and the menu is kept for reuse, so server updates continue while it is
  // open.
  popup_->popup(event->globalPos());
}

}  // namespace grevik
