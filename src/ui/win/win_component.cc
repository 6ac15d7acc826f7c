#include "ui/win/win_component.h"

#include "ui/win/report_list.h"
#include "ui/win/status_bar.h"
#include "ui/win/win_api.h"
#include "ui/win/win_text.h"

namespace grevik {

namespace {

void SetColumnCaption(HWND list, int index, std::string_view cp1251) {
  std::wstring text = WideText(cp1251);
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT;
  column.pszText = text.data();
  SendMessageW(list, LVM_SETCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

std::string ButtonCaption(HWND toolbar, int command) {
  wchar_t buffer[256] = {};
  TBBUTTONINFOW info = {};
  info.cbSize = sizeof(info);
  info.dwMask = TBIF_TEXT;
  info.pszText = buffer;
  info.cchText = static_cast<int>(std::size(buffer));
  SendMessageW(toolbar, TB_GETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info));
  return Cp1251Text(buffer);
}

void SetButtonCaption(HWND toolbar, int command, std::string_view cp1251) {
  std::wstring text = WideText(cp1251);
  TBBUTTONINFOW info = {};
  info.cbSize = sizeof(info);
  info.dwMask = TBIF_TEXT;
  info.pszText = text.data();
  SendMessageW(toolbar, TB_SETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info));
}

std::string MenuCaption(HMENU menu, int command) {
  wchar_t buffer[256] = {};
  MENUITEMINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING;
  info.dwTypeData = buffer;
  info.cch = static_cast<UINT>(std::size(buffer));
  GetMenuItemInfoW(menu, command, FALSE, &info);
  return Cp1251Text(buffer);
}

void SetMenuCaption(HMENU menu, int command, std::string_view cp1251) {
  std::wstring text = WideText(cp1251);
  MENUITEMINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING;
  info.dwTypeData = text.data();
  SetMenuItemInfoW(menu, command, FALSE, &info);
}

SIZE WindowSize(HWND hwnd) {
  RECT rect = {};
  GetWindowRect(hwnd, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

int WinComponent::ItemCount(std::string_view list) const {
  if (kind_ == Kind::kReportList && list == "columns") {
    return Header_GetItemCount(ListView_GetHeader(hwnd_));
  }
  if (kind_ == Kind::kStatusBar && list == "panels") return PanelCount(hwnd_);
  return 0;
}

std::optional<std::string> WinComponent::Text(const Slot& slot) const {
  if (!slot.list.empty()) {
    if (kind_ == Kind::kReportList && slot.name == "caption") {
      return Cp1251Text(ColumnCaption(hwnd_, slot.index));
    }
    if (kind_ == Kind::kStatusBar && slot.name == "text") return PanelText(hwnd_, slot.index);
    return std::nullopt;
  }
  if (slot.name != "caption") return std::nullopt;
  switch (kind_) {
    case Kind::kWindow:
      return WindowText(hwnd_);
    case Kind::kToolButton:
      return ButtonCaption(hwnd_, command_);
    case Kind::kMenuItem:
      return MenuCaption(menu_, command_);
    default:
      return std::nullopt;
  }
}

bool WinComponent::SetText(const Slot& slot, std::string_view text) {
  if (!Text(slot)) return false;
  if (kind_ == Kind::kReportList) {
    SetColumnCaption(hwnd_, slot.index, text);
  } else if (kind_ == Kind::kStatusBar) {
    SetPanelText(hwnd_, slot.index, std::string(text));
  } else if (kind_ == Kind::kWindow) {
    SetWindowTextW(hwnd_, WideText(text).c_str());
  } else if (kind_ == Kind::kToolButton) {
    SetButtonCaption(hwnd_, command_, text);
  } else {
    SetMenuCaption(menu_, command_, text);
  }
  return true;
}

std::optional<bool> WinComponent::Flag(const Slot& slot) const {
  if (!slot.list.empty()) return std::nullopt;
  const bool visible = slot.name == "visible";
  const bool enabled = slot.name == "enabled";
  if (IsWindow()) {
    if (visible) return (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
    if (enabled) return IsWindowEnabled(hwnd_) != 0;
  } else if (kind_ == Kind::kToolButton) {
    if (visible) return SendMessageW(hwnd_, TB_ISBUTTONHIDDEN, command_, 0) == 0;
    if (enabled) return SendMessageW(hwnd_, TB_ISBUTTONENABLED, command_, 0) != 0;
  } else if (kind_ == Kind::kMenuItem && enabled) {
    return (GetMenuState(menu_, command_, MF_BYCOMMAND) & (MF_DISABLED | MF_GRAYED)) == 0;
  }
  return std::nullopt;
}

bool WinComponent::SetFlag(const Slot& slot, bool on) {
  if (!Flag(slot)) return false;
  const bool visible = slot.name == "visible";
  if (IsWindow()) {
    visible ? ShowWindow(hwnd_, on ? SW_SHOWNA : SW_HIDE) : EnableWindow(hwnd_, on);
  } else if (kind_ == Kind::kToolButton) {
    SendMessageW(hwnd_, visible ? TB_HIDEBUTTON : TB_ENABLEBUTTON, command_,
                 MAKELPARAM(visible ? !on : on, 0));
  } else {
    EnableMenuItem(menu_, command_, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  }
  return true;
}

std::optional<int> WinComponent::Size(const Slot& slot) const {
  if (!slot.list.empty()) {
    if (slot.name != "width") return std::nullopt;
    if (kind_ == Kind::kReportList) return ListView_GetColumnWidth(hwnd_, slot.index);
    if (kind_ == Kind::kStatusBar) return PanelWidth(hwnd_, slot.index);
    return std::nullopt;
  }
  if (!IsWindow()) return std::nullopt;
  if (slot.name == "width") return static_cast<int>(WindowSize(hwnd_).cx);
  if (slot.name == "height") return static_cast<int>(WindowSize(hwnd_).cy);
  return std::nullopt;
}

bool WinComponent::SetSize(const Slot& slot, int size) {
  if (!Size(slot)) return false;
  if (slot.list.empty()) {
    SIZE now = WindowSize(hwnd_);
    (slot.name == "width" ? now.cx : now.cy) = size;
    SetWindowPos(hwnd_, nullptr, 0, 0, now.cx, now.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (kind_ == Kind::kReportList) {
    ListView_SetColumnWidth(hwnd_, slot.index, size);
  } else {
    SetPanelWidth(hwnd_, slot.index, size);
  }
  return true;
}

}  // namespace grevik
