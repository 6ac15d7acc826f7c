/*
 * Builds the operator's window and turns clicks, timer ticks and posted events into changes of the
 * client list and the status bar. The constructor collects the named objects in components_, gives
 * them to the form, and gives the form to the view. Updates wait in the view's queue until an
 * event of a private type brings them to ApplyUpdates, which passes them to the row logic. The
 * status bar is redrawn from the attached tables, by the timer as well as after updates. Closing
 * depends on one flag: until Closeprogram1Click sets it, close requests are ignored.
 */
#include "ui/qt/main_window.h"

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
#include <array>

#include "log/log.h"
#include "support/version.h"
#include "ui/qt/qt_text.h"
#include "ui/window_design.h"
#include "ui/window_tables.h"

namespace grevik {

namespace {

// Registering reserves a number of its own, so the wake-up event cannot be mistaken for one of
// Qt's or another registered type.
const QEvent::Type kViewUpdatesEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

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
  // Each light sits in the middle of its bar: the bar from 7 to 11 has its light centred at 8 + 1
  // = 9.
  for (int y : {8, 15, 22}) painter.drawEllipse(QPointF(22, y + 1), 1.3, 1.3);
  return QIcon(pixmap);
}

}  // namespace

MainWindow::MainWindow() {
  setObjectName(kMainName);
  setWindowTitle(kMainCaption);
  // No system menu and no minimise, maximise or close buttons: the window closes from within.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowIcon(ProgramIcon());
  setFont(QFont(kListFontFace, kListFontPoints));
  resize(kMainWidth, kMainHeight);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);
  // The central widget has to be set by now, because BuildSpeedBar asks centralWidget() for the
  // bar's parent.
  BuildSpeedBar();
  list_ = MakeReportList(central, kClientListName, kClientColumns, false);
  row_list_ = std::make_unique<TreeRowList>(*list_);
  rows_ = std::make_unique<ClientRows>(*row_list_);
  // Sorting is done by rows_ when a header is clicked, not by Qt.
  list_->header()->setSortIndicatorShown(false);
  connect(list_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { ListViewColumnClick(column); });
  components_.push_back(list_);
  layout->addWidget(speed_bar_);
  layout->addWidget(list_);
  BuildStatusBar();
  BuildPopupMenu();

  timer_ = new QTimer(this);
  timer_->setObjectName(kTimerName);
  timer_->setInterval(kStatusTimerMs);
  connect(timer_, &QTimer::timeout, this, [this] { UpdateStatusBar(); });
  // The first tick comes one full interval from here; the constructor itself does not fill the
  // panels.
  timer_->start();

  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setObjectName(kTrayIconName);
  // The activation reason is dropped, so each kind of click Qt reports brings the window back.
  connect(tray_, &QSystemTrayIcon::activated, this, [this] { RxTrayIcon1Click(); });
  tray_->show();

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { siHideWindowClick(); });

  locks_window_ = new LocksWindow(this);
  components_.push_back(timer_);
  components_.push_back(tray_);
  // The dialog's objects join the same flat list, so one form covers both windows.
  for (QObject* component : locks_window_->Components()) components_.push_back(component);
  // The form makes its wrappers from the list as it stands here; an object added to components_
  // later would be unknown to it.
  form_ = std::make_unique<QtForm>(this, kMainClassName, components_);
  // The wake callback may run on a server thread. It touches no widget and only posts an event,
  // which Qt allows from any thread; Qt deletes the event after delivery.
  view_ = std::make_unique<QueuedOperatorView>(
      [this] { QCoreApplication::postEvent(this, new QEvent(kViewUpdatesEvent)); }, form_.get());
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildSpeedBar() {
  speed_bar_ = new QWidget(centralWidget());
  speed_bar_->setObjectName(kSpeedBarName);
  speed_bar_->setFixedHeight(kSpeedBarHeight);
  components_.push_back(speed_bar_);
  auto* layout = new QHBoxLayout(speed_bar_);
  layout->setContentsMargins(kSpeedButtonMargin, kSpeedButtonMargin, kSpeedButtonMargin,
                             kSpeedButtonMargin);
  layout->setSpacing(2);
  struct Button {
    QStyle::StandardPixmap icon;
    void (MainWindow::*click)();
  };
  // In the order of kSpeedButtons.
  const Button buttons[] = {
      {QStyle::SP_FileDialogDetailedView, &MainWindow::siListLocksClick},
      {QStyle::SP_TitleBarMinButton, &MainWindow::siHideWindowClick},
      {QStyle::SP_DialogCloseButton, &MainWindow::siCloseClick},
  };
  // The two tables are paired by index, so a button added to kSpeedButtons needs its icon and
  // handler at the same place in the local table, or the loop reads past its end.
  for (size_t i = 0; i < kSpeedButtons.size(); ++i) {
    auto* button = new QToolButton(speed_bar_);
    button->setObjectName(kSpeedButtons[i].name);
    button->setText(kSpeedButtons[i].caption);
    button->setIcon(style()->standardIcon(buttons[i].icon));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFixedSize(kSpeedButtonWidth, kSpeedButtonHeight);
    connect(button, &QToolButton::clicked, this, buttons[i].click);
    layout->addWidget(button);
    components_.push_back(button);
  }
  layout->addStretch();
}

void MainWindow::BuildPopupMenu() {
  popup_ = new QMenu(this);
  popup_->setObjectName(kPopupMenuName);
  components_.push_back(popup_);
  // In the order of kPopupItems; the separator has no handler.
  void (MainWindow::*const clicks[])() = {&MainWindow::siListLocksClick,
                                          &MainWindow::siHideWindowClick, nullptr,
                                          &MainWindow::Closeprogram1Click};
  for (size_t i = 0; i < kPopupItems.size(); ++i) {
    const Command& item = kPopupItems[i];
    // A null caption marks the separator. It gets a name but is left out of components_, and the
    // null handler at its index is never passed to addAction.
    if (!item.caption) {
      popup_->addSeparator()->setObjectName(item.name);
      continue;
    }
    QAction* action = popup_->addAction(item.caption, this, clicks[i]);
    action->setObjectName(item.name);
    components_.push_back(action);
  }
}

void MainWindow::BuildStatusBar() {
  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName(kStatusBarName);
  for (const StatusPanel& spec : kStatusPanels) {
    auto* panel = new QLabel(status_bar_);
    // Wider when a translation or the font needs it.
    panel->setMinimumWidth(spec.width);
    panel->setAlignment(spec.centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_bar_->addWidget(panel);
    // UpdateStatusBar addresses the panels by position, so kStatusPanels must have at least as
    // many entries as there are texts, which is three.
    panels_.push_back(panel);
  }
  setStatusBar(status_bar_);
  components_.push_back(status_bar_);
}

void MainWindow::Attach(const TClients* clients, const TLocks* locks) {
  // Only the pointers are kept, and nothing is redrawn here; the status bar shows the new tables
  // from its next update on.
  clients_ = clients;
  locks_ = locks;
}

void MainWindow::AppendVersionToCaption() {
  // Extends the caption as it is at this moment: a translated caption has to be set beforehand,
  // since setting it later replaces the version too, and a second call appends the version again.
  setWindowTitle(windowTitle() + ", version " + QtText(VersionText(ProgramVersion())));
}

bool MainWindow::event(QEvent* event) {
  // The event carries no data. The view wakes the window only when its queue turns non-empty, so
  // one event can stand for many updates.
  if (event->type() != kViewUpdatesEvent) return QMainWindow::event(event);
  ApplyUpdates();
  return true;
}

void MainWindow::ApplyUpdates() {
  // Take empties the queue, so after a direct call the event still on its way finds nothing left
  // to apply. The status bar follows only when Apply asks for it.
  if (rows_->Apply(view_->Take(), isVisible())) UpdateStatusBar();
}

void MainWindow::UpdateStatusBar() {
  const std::array<std::string, 3> texts = StatusPanelTexts(clients_, clock_());
  for (size_t i = 0; i < texts.size(); ++i) panels_[i]->setText(QtText(texts[i]));
}

void MainWindow::siListLocksClick() {
  locks_window_->SetRows(LockRows(locks_));
  // Blocks here in a nested event loop until the dialog closes; the timer and the queued updates
  // keep running meanwhile, but the rows shown stay as they were copied.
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
    LogNote("No notification area: the window is minimised instead of hidden");
    minimise_noted_ = true;
  }
  showMinimized();
}

void MainWindow::siCloseClick() {
  Closeprogram1Click();
}

void MainWindow::RxTrayIcon1Click() {
  // A plain show() would leave a minimised window minimised, so its normal state is restored
  // first.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::Closeprogram1Click() {
  // With even one client connected the close is refused. The box is opened without waiting for an
  // answer, so this handler returns at once, and the box deletes itself when dismissed.
  if (ClientCount(clients_) > 0) {
    auto* box = new QMessageBox(QMessageBox::Warning, kCloseRefusalCaption, QtText(kCloseRefusal),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return;
  }
  // Must be set before close(), which calls closeEvent before it returns and would otherwise be
  // ignored.
  closing_ = true;
  close();
  if (on_close_) on_close_();
}

void MainWindow::ListViewColumnClick(int column) {
  rows_->ColumnClick(column);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // From here on the view queues row updates again; while the window is hidden it leaves them out.
  view_->SetVisible(true);
}

void MainWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  view_->SetVisible(isVisible());  // still visible when only minimised
}

// Only "Close" and "Close program" end the program.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    QMainWindow::closeEvent(event);
  } else {
    // Ignoring the event keeps the window open when the request comes from outside, such as a
    // system shortcut.
    event->ignore();
  }
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  popup_->popup(event->globalPos());
}

}  // namespace grevik
