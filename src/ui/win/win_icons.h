// The window's pictures, drawn at start so that the program file carries no image files: the
// program's icon (window and tray) and the toolbar's three button images.
#pragma once

#include "ui/win/win_api.h"

namespace grevik {

// The server rack in the product's blue, size pixels square. The caller destroys it.
HICON ProgramIcon(int size);

// List locks, Hide window and Close, in that order, each size pixels square. The caller
// destroys the list.
HIMAGELIST SpeedButtonImages(int size);

}  // namespace grevik
