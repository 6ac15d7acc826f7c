#include "ui/win/locks_window.h"

#include "ui/win/main_window.h"
#include "ui/win/report_list.h"
#include "ui/win/win_component.h"
#include "ui/win/win_text.h"
#include "ui/win/window_class.h"
#include "ui/window_design.h"

namespace grevik {

namespace {

constexpr int kListId = 1;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

}  // namespace

LocksWindow::LocksWindow(HWND owner) : owner_(owner) {
  InitControls();
  // OK, Enter and Esc close it; it has no system menu, as the main window has none.
  RegisterWindowClass(kLocksWindowClass, ForwardToWindow<LocksWindow>, nullptr);
  hwnd_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kLocksWindowClass, WideText(kLocksCaption).c_str(),
                          WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN, CW_USEDEFAULT,
                          CW_USEDEFAULT, kLocksWidth, kLocksHeight, owner, nullptr,
                          GetModuleHandleW(nullptr), this);
  list_ = MakeReportList(hwnd_, kListId, kLockColumns, ListFont(), true);
  strip_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd_, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  ok_ = CreateWindowExW(0, L"BUTTON", WideText(kLocksOkCaption).c_str(),
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, kButtonWidth,
                        kButtonHeight, hwnd_, reinterpret_cast<HMENU>(INT_PTR{IDOK}),
                        GetModuleHandleW(nullptr), nullptr);
  SendMessageW(ok_, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), FALSE);
  Layout();
}

LocksWindow::~LocksWindow() {
  DestroyWindow(hwnd_);
}

void LocksWindow::ShowModal(const std::vector<LockRowTexts>& rows) {
  SetRows(list_, rows);
  FitColumns(list_, kLockColumns);
  // Over the middle of the owner, as a dialog opens.
  RECT owner = {}, own = {};
  GetWindowRect(owner_, &owner);
  GetWindowRect(hwnd_, &own);
  SetWindowPos(hwnd_, nullptr, owner.left + (owner.right - owner.left - (own.right - own.left)) / 2,
               owner.top + (owner.bottom - owner.top - (own.bottom - own.top)) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  EnableWindow(owner_, FALSE);
  ShowWindow(hwnd_, SW_SHOW);
  SetFocus(ok_);
  open_ = true;
  MSG message;
  while (open_) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (IsOwnKey(message)) {
      Close();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  open_ = false;
  // The owner first, so that it (not another program) becomes active again.
  EnableWindow(owner_, TRUE);
  ShowWindow(hwnd_, SW_HIDE);
  SpeedForm1Deactivate();
}

// Enter (the default button) and Esc (the cancel button) anywhere in the window.
bool LocksWindow::IsOwnKey(const MSG& message) const {
  return message.message == WM_KEYDOWN &&
         (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE) &&
         (message.hwnd == hwnd_ || IsChild(hwnd_, message.hwnd));
}

void LocksWindow::SpeedForm1Deactivate() {
  ClearRows(list_);
}

void LocksWindow::Close() {
  open_ = false;
}

void LocksWindow::Layout() {
  RECT client = {};
  GetClientRect(hwnd_, &client);
  const int strip_top = client.bottom - kLocksStripHeight;
  MoveWindow(list_, 0, 0, client.right, strip_top, TRUE);
  MoveWindow(strip_, 0, strip_top, client.right, kLocksStripHeight, TRUE);
  MoveWindow(ok_, (client.right - kButtonWidth) / 2,
             strip_top + (kLocksStripHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight,
             TRUE);
}

std::vector<std::unique_ptr<FormComponent>> LocksWindow::Components() {
  using Kind = WinComponent::Kind;
  std::vector<std::unique_ptr<FormComponent>> components;
  components.push_back(std::make_unique<WinComponent>(kLocksName, Kind::kWindow, hwnd_));
  components.push_back(std::make_unique<WinComponent>(kLockListName, Kind::kReportList, list_));
  components.push_back(std::make_unique<WinComponent>(kLocksStripName, Kind::kWindow, strip_));
  components.push_back(std::make_unique<WinComponent>(kLocksOkName, Kind::kWindow, ok_));
  return components;
}

LRESULT LocksWindow::Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      if (list_) Layout();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) Close();
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace grevik
