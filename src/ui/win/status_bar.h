// The main window's status bar on the common controls: the designed panels, their widths and
// alignment; texts are Windows-1251.
#pragma once

#include <string>

#include "ui/win/win_api.h"

namespace grevik {

HWND MakeStatusBar(HWND parent, int id, HFONT font);

int PanelCount(HWND bar);
// A centred panel keeps its alignment whatever text it is given.
void SetPanelText(HWND bar, int panel, const std::string& cp1251);
std::string PanelText(HWND bar, int panel);
int PanelWidth(HWND bar, int panel);
void SetPanelWidth(HWND bar, int panel, int width);

}  // namespace grevik
