// The workstations of the window's pictures: three registered over the command port, two of
// them holding a record lock, the same for the Qt and the Windows pictures.
#pragma once

#include <atomic>

namespace grevik {

constexpr int kStationCount = 3;

// Connects the workstations to 127.0.0.1:port and keeps them until done is set.
void RunWorkstations(int port, const std::atomic<bool>& done);

}  // namespace grevik
