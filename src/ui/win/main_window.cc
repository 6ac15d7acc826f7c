#include "ui/win/main_window.h"

#include <array>

#include "log/log.h"
#include "support/version.h"
#include "ui/win/speed_bar.h"
#include "ui/win/status_bar.h"
#include "ui/win/win_api.h"
#include "ui/win/win_icons.h"
#include "ui/win/win_text.h"
#include "ui/win/window_class.h"
#include "ui/window_design.h"
#include "ui/window_tables.h"

namespace grevik {

namespace {

constexpr UINT kViewUpdatesMessage = WM_APP + 1;
constexpr UINT kTrayMessage = WM_APP + 2;
constexpr UINT kQuitMessage = WM_APP + 3;
constexpr int kListId = 1;
constexpr int kStatusBarId = 2;
constexpr UINT_PTR kTimerId = 1;
constexpr int kIconSize = 32;
constexpr int kButtonImageSize = 24;
// WM_COMMAND of the toolbar (in the order of kSpeedButtons) and of the pop-up menu (in the
// order of kPopupItems).
constexpr int kFirstButton = 100;
constexpr int kFirstMenuItem = 200;
enum Command { kListLocks, kHideWindow, kSeparator, kCloseProgram };

}  // namespace

MainWindow::MainWindow() {
  InitControls();
  icon_ = ProgramIcon(kIconSize);
  RegisterWindowClass(kMainWindowClass, ForwardToWindow<MainWindow>, icon_);
  // No system menu and no minimise, maximise or close buttons: the window closes from within.
  hwnd_ = CreateWindowExW(0, kMainWindowClass, WideText(kMainCaption).c_str(),
                          WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN,
                          CW_USEDEFAULT, CW_USEDEFAULT, kMainWidth, kMainHeight, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  if (!hwnd_) return;  // no display: Opened() tells
  BuildControls();
  BuildPopupMenu();
  timer_ = std::make_unique<StatusTimer>(hwnd_, kTimerId, kStatusTimerMs);
  tray_ = std::make_unique<TrayIcon>(hwnd_, kTrayMessage, icon_);
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  locks_window_ = std::make_unique<LocksWindow>(hwnd_);
  BuildForm();
  view_ = std::make_unique<QueuedOperatorView>(
      [hwnd = hwnd_] { PostMessageW(hwnd, kViewUpdatesMessage, 0, 0); }, form_.get());
  Layout();
}

MainWindow::~MainWindow() {
  tray_.reset();
  timer_.reset();
  locks_window_.reset();
  DestroyWindow(hwnd_);
  DestroyMenu(popup_);
  ImageList_Destroy(images_);
  DestroyIcon(icon_);
}

void MainWindow::BuildControls() {
  images_ = SpeedButtonImages(kButtonImageSize);
  speed_bar_ = MakeSpeedBar(hwnd_, kFirstButton, images_);
  list_ = MakeReportList(hwnd_, kListId, kClientColumns, ListFont(), false);
  FitColumns(list_, kClientColumns);
  row_list_ = std::make_unique<ListViewRows>(list_);
  rows_ = std::make_unique<ClientRows>(*row_list_);
  status_bar_ = MakeStatusBar(hwnd_, kStatusBarId, MessageFont());
}

void MainWindow::BuildPopupMenu() {
  popup_ = CreatePopupMenu();
  for (size_t i = 0; i < kPopupItems.size(); ++i) {
    if (!kPopupItems[i].caption) {
      AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(popup_, MF_STRING, kFirstMenuItem + i, WideText(kPopupItems[i].caption).c_str());
    }
  }
}

// In the order the language file walks them, as the Qt window has them.
void MainWindow::BuildForm() {
  using Kind = WinComponent::Kind;
  form_ = std::make_unique<WinForm>(kMainClassName, hwnd_);
  form_->Add(std::make_unique<WinComponent>(kSpeedBarName, Kind::kWindow, speed_bar_));
  for (size_t i = 0; i < kSpeedButtons.size(); ++i) {
    form_->Add(std::make_unique<WinComponent>(kSpeedButtons[i].name, speed_bar_,
                                              kFirstButton + static_cast<int>(i)));
  }
  form_->Add(std::make_unique<WinComponent>(kClientListName, Kind::kReportList, list_));
  form_->Add(std::make_unique<WinComponent>(kStatusBarName, Kind::kStatusBar, status_bar_));
  form_->Add(std::make_unique<WinComponent>(kPopupMenuName, popup_, 0));
  for (size_t i = 0; i < kPopupItems.size(); ++i) {
    if (!kPopupItems[i].caption) continue;
    form_->Add(std::make_unique<WinComponent>(kPopupItems[i].name, popup_,
                                              kFirstMenuItem + static_cast<int>(i)));
  }
  form_->Add(timer_.get());
  form_->Add(tray_.get());
  for (auto& component : locks_window_->Components()) form_->Add(std::move(component));
}

void MainWindow::Layout() {
  RECT client = {};
  GetClientRect(hwnd_, &client);
  SendMessageW(status_bar_, WM_SIZE, 0, 0);
  RECT status = {};
  GetWindowRect(status_bar_, &status);
  const int status_height = status.bottom - status.top;
  MoveWindow(list_, 0, kSpeedBarHeight, client.right,
             client.bottom - kSpeedBarHeight - status_height, TRUE);
}

void MainWindow::Attach(const TClients* clients, const TLocks* locks) {
  clients_ = clients;
  locks_ = locks;
}

void MainWindow::AppendVersionToCaption() {
  const std::string caption = WindowText(hwnd_) + ", version " + VersionText(ProgramVersion());
  SetWindowTextW(hwnd_, WideText(caption).c_str());
}

void MainWindow::Show() {
  ShowAs(IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
}

// Minimised still counts as shown: its rows are kept up to date.
void MainWindow::ShowAs(int how) {
  ShowWindow(hwnd_, how);
  view_->SetVisible(IsWindowVisible(hwnd_) != 0);
}

void MainWindow::ApplyUpdates() {
  if (rows_->Apply(view_->Take(), view_->visible())) UpdateStatusBar();
}

void MainWindow::UpdateStatusBar() {
  const std::array<std::string, 3> texts = StatusPanelTexts(clients_, clock_());
  for (size_t i = 0; i < texts.size(); ++i) {
    SetPanelText(status_bar_, static_cast<int>(i), texts[i]);
  }
}

void MainWindow::siListLocksClick() {
  locks_window_->ShowModal(LockRows(locks_));
  locks_window_->SpeedForm1Deactivate();
}

void MainWindow::siHideWindowClick() {
  if (tray_->active()) {
    ShowAs(SW_HIDE);
    return;
  }
  // Without a notification area a hidden window could never come back.
  if (!minimise_noted_) {
    LogNote("No notification area: the window is minimised instead of hidden");
    minimise_noted_ = true;
  }
  ShowAs(SW_MINIMIZE);
}

void MainWindow::siCloseClick() {
  Closeprogram1Click();
}

void MainWindow::RxTrayIcon1Click() {
  Show();
  SetForegroundWindow(hwnd_);
}

void MainWindow::Closeprogram1Click() {
  if (ClientCount(clients_) > 0) {
    MessageBoxW(hwnd_, WideText(kCloseRefusal).c_str(), WideText(kCloseRefusalCaption).c_str(),
                MB_OK | MB_ICONWARNING);
    return;
  }
  ShowAs(SW_HIDE);
  if (on_close_) on_close_();
}

void MainWindow::PostQuit() {
  PostMessageW(hwnd_, kQuitMessage, 0, 0);
}

void MainWindow::ListViewColumnClick(int column) {
  rows_->ColumnClick(column);
}

bool MainWindow::OnCommand(int command) {
  const bool button = command >= kFirstButton && command < kFirstButton + 3;
  const bool menu = command >= kFirstMenuItem && command < kFirstMenuItem + 4;
  if (!button && !menu) return false;
  // The buttons are List locks, Hide window and Close; the menu has a separator before Close.
  const int action = button ? (command - kFirstButton == 2 ? kCloseProgram : command - kFirstButton)
                            : command - kFirstMenuItem;
  switch (action) {
    case kListLocks:
      siListLocksClick();
      break;
    case kHideWindow:
      siHideWindowClick();
      break;
    case kCloseProgram:
      button ? siCloseClick() : Closeprogram1Click();
      break;
  }
  return true;
}

LRESULT MainWindow::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != list_) return 0;
  if (header.code == LVN_COLUMNCLICK) {
    ListViewColumnClick(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
  } else if (header.code == LVN_KEYDOWN &&
             reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_ESCAPE) {
    siHideWindowClick();
  }
  return 0;
}

LRESULT MainWindow::Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      if (status_bar_) Layout();
      return 0;
    case WM_COMMAND:
      if (OnCommand(LOWORD(wparam))) return 0;
      break;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) siHideWindowClick();
      return 0;
    case WM_CONTEXTMENU: {
      POINT at = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      if (at.x == -1 && at.y == -1) GetCursorPos(&at);  // from the keyboard
      TrackPopupMenu(popup_, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
      return 0;
    }
    case WM_TIMER:
      if (wparam == kTimerId) UpdateStatusBar();
      return 0;
    case kViewUpdatesMessage:
      ApplyUpdates();
      return 0;
    case kQuitMessage:
      PostQuitMessage(0);
      return 0;
    case kTrayMessage:
      if (lparam == WM_LBUTTONUP || lparam == WM_RBUTTONUP || lparam == WM_MBUTTONUP) {
        RxTrayIcon1Click();
      }
      return 0;
    case WM_CLOSE:  // only "Close" and "Close program" end the program
      return 0;
    default:
      if (message == taskbar_created_ && tray_) tray_->Restore();
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace grevik
