// The main window's toolbar on the common controls: the designed large buttons, each an
// image above its caption, 100 by 50 pixels, 6 pixels from the window's edges.
#pragma once

#include "ui/win/win_api.h"

namespace grevik {

// The buttons of kSpeedButtons send WM_COMMAND with first_command, first_command + 1, ...
// images holds one image per button, in the same order; the toolbar does not own it.
HWND MakeSpeedBar(HWND parent, int first_command, HIMAGELIST images);

}  // namespace grevik
