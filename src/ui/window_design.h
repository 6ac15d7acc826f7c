// The operator's windows as designed, the same for every toolkit: captions, sizes in pixels,
// the columns of both lists, the status bar panels, the buttons and menu items, and the names
// by which the language file reaches each component. Texts are the untranslated ones.
#pragma once

#include <array>

#include "ui/cell_texts.h"

namespace grevik {

struct ReportColumn {
  const char* caption;
  int width;
};

struct StatusPanel {
  int width;
  bool centred;  // else left-aligned
};

// A toolbar button or a pop-up menu item; a menu separator has no caption.
struct Command {
  const char* name;
  const char* caption;
};

// The main window, TForm1 to the language file.
constexpr char kMainClassName[] = "TForm1";
constexpr char kMainName[] = "Form1";
constexpr char kMainCaption[] = "Pellaro";
constexpr int kMainWidth = 1123;
constexpr int kMainHeight = 590;
constexpr char kSpeedBarName[] = "SpeedBar1";
constexpr int kSpeedBarHeight = 63;
constexpr int kSpeedButtonWidth = 100;
constexpr int kSpeedButtonHeight = 50;
constexpr int kSpeedButtonMargin = 6;
constexpr char kClientListName[] = "ListView1";
constexpr char kStatusBarName[] = "StatusBar1";
constexpr char kPopupMenuName[] = "PopupMenu1";
constexpr char kTimerName[] = "Timer1";
constexpr int kStatusTimerMs = 60000;
constexpr char kTrayIconName[] = "RxTrayIcon1";
constexpr int kListFontPoints = 8;
constexpr char kListFontFace[] = "Arial";

// In their order: List locks, Hide window, Close.
extern const std::array<Command, 3> kSpeedButtons;
// List locks, Hide window, a separator, Close program.
extern const std::array<Command, 4> kPopupItems;
extern const std::array<ReportColumn, kClientColumnCount> kClientColumns;
extern const std::array<StatusPanel, 4> kStatusPanels;

// The answer to "Close" while workstations are registered.
constexpr char kCloseRefusalCaption[] = "Warning";
constexpr char kCloseRefusal[] =
    "There are connections to the Pellaro.\r\nPlease disconnect clients and repeat the operation.";

// The modal locks window, owned by the main window.
constexpr char kLocksName[] = "SpeedForm1";
constexpr char kLocksCaption[] = "Locks";
constexpr int kLocksWidth = 769;
constexpr int kLocksHeight = 397;
constexpr char kLockListName[] = "ListView2";
constexpr char kLocksStripName[] = "Panel1";
constexpr int kLocksStripHeight = 41;
constexpr char kLocksOkName[] = "Button1";
constexpr char kLocksOkCaption[] = "OK";
extern const std::array<ReportColumn, kLockColumnCount> kLockColumns;

}  // namespace grevik
