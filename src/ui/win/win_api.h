// The Win32 headers of the window, in the order they need: windows.h before the others.
#pragma once

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>
// clang-format on
