// What the operator's windows read of the server's tables, on the window's thread. Each read
// holds RegistryLock only briefly and copies, so the window never sees a change half made
// and no worker waits for the window. Without tables (none attached) they read as empty.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "locks/locks.h"
#include "registry/clients.h"
#include "support/date_time.h"
#include "ui/cell_texts.h"

namespace grevik {

int ClientCount(const TClients* clients);

// One row per record lock, in table order.
std::vector<LockRowTexts> LockRows(const TLocks* locks);

// The three written panels of the status bar: the start moment, the running time at now and
// the number of client records.
std::array<std::string, 3> StatusPanelTexts(const TClients* clients, TDateTime now);

}  // namespace grevik
