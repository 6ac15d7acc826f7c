// Windows-1251 texts of the server to and from the UTF-16 of the Win32 API, at the window's
// edge only: the window speaks Unicode whatever the system's ANSI code page is.
#pragma once

#include <string>
#include <string_view>

#include "ui/win/win_api.h"

namespace grevik {

std::wstring WideText(std::string_view cp1251);
std::string Cp1251Text(std::wstring_view text);

// A window's text (its caption, a button's words).
std::string WindowText(HWND window);

}  // namespace grevik
