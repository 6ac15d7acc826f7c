#include "ui/win/tray_icon.h"

#include <cwchar>

#include "log/log.h"
#include "ui/win/win_text.h"
#include "ui/window_design.h"

namespace grevik {

TrayIcon::TrayIcon(HWND owner, UINT callback_message, HICON icon) {
  data_.cbSize = sizeof(data_);
  data_.hWnd = owner;
  data_.uID = 1;
  data_.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data_.uCallbackMessage = callback_message;
  data_.hIcon = icon;
  active_ = Add();
}

TrayIcon::~TrayIcon() {
  Delete();
}

bool TrayIcon::Add() {
  if (Shell_NotifyIconW(NIM_ADD, &data_)) return true;
  LogNote("No notification area: the tray icon is not shown");
  return false;
}

void TrayIcon::Delete() {
  if (active_) Shell_NotifyIconW(NIM_DELETE, &data_);
  active_ = false;
}

void TrayIcon::Restore() {
  if (active_) Add();
}

std::string TrayIcon::Name() const {
  return kTrayIconName;
}

std::optional<std::string> TrayIcon::Text(const Slot& slot) const {
  if (!slot.list.empty() || slot.name != "hint") return std::nullopt;
  return Cp1251Text(data_.szTip);
}

bool TrayIcon::SetText(const Slot& slot, std::string_view text) {
  if (!slot.list.empty() || slot.name != "hint") return false;
  std::wstring tip = WideText(text).substr(0, std::size(data_.szTip) - 1);
  std::wcsncpy(data_.szTip, tip.c_str(), std::size(data_.szTip));
  if (active_) Shell_NotifyIconW(NIM_MODIFY, &data_);
  return true;
}

std::optional<bool> TrayIcon::Flag(const Slot& slot) const {
  if (!slot.list.empty() || slot.name != "active") return std::nullopt;
  return active_;
}

bool TrayIcon::SetFlag(const Slot& slot, bool on) {
  if (!Flag(slot)) return false;
  if (on && !active_) active_ = Add();
  if (!on) Delete();
  return true;
}

}  // namespace grevik
