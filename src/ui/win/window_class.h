// The windows' classes: each window object passes its messages to its own Handle, found
// from the window's user data (set from CreateWindowEx's last argument as the window is made).
#pragma once

#include "ui/win/win_api.h"

namespace grevik {

template <typename Window>
LRESULT CALLBACK ForwardToWindow(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
  return window->Handle(hwnd, message, wparam, lparam);
}

// Registers the class the first time; icon may be none.
void RegisterWindowClass(const wchar_t* name, WNDPROC proc, HICON icon);

// The common controls, loaded once.
void InitControls();

// The font of dialogs and toolbars (the system's message font), and the lists' Arial 8 point.
HFONT MessageFont();
HFONT ListFont();

}  // namespace grevik
