#include "ui/window_design.h"

namespace grevik {

const std::array<Command, 3> kSpeedButtons = {{
    {"siListLocks", "List locks"},
    {"siHideWindow", "Hide window"},
    {"siClose", "Close"},
}};

const std::array<Command, 4> kPopupItems = {{
    {"ListLocks1", "List locks"},
    {"HideWindow1", "Hide window"},
    {"N1", nullptr},
    {"Closeprogram1", "Close program"},
}};

const std::array<ReportColumn, kClientColumnCount> kClientColumns = {{
    {"Connect", 60},
    {"Computer", 80},
    {"User", 100},
    {"Project", 48},
    {"Module", 48},
    {"Time registration", 110},
    {"Time last seanse", 110},
    {"IP", 110},
    {"Port", 50},
}};

const std::array<StatusPanel, 4> kStatusPanels = {{
    {100, true},
    {80, true},
    {150, true},
    {50, false},
}};

const std::array<ReportColumn, kLockColumnCount> kLockColumns = {{
    {"Connect", 80},
    {"Request", 80},
    {"Schema", 60},
    {"GroupID", 80},
    {"ClaimID", 80},
    {"Time registration", 110},
    {"Time update", 110},
    {"SessionID", 150},
}};

}  // namespace grevik
