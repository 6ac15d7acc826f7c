// The texts the operator window shows: the cells of a connection row and of a lock row, and
// the status bar panels. Windows-1251 bytes, made on the thread that holds the record.
#pragma once

#include <array>
#include <string>

#include "locks/lock_item.h"
#include "registry/client_item.h"
#include "support/date_time.h"

namespace grevik {

constexpr int kClientColumnCount = 9;
constexpr int kLockColumnCount = 8;
using ClientRowTexts = std::array<std::string, kClientColumnCount>;
using LockRowTexts = std::array<std::string, kLockColumnCount>;

// Connect, Computer, User, Project, Module, Time registration, Time last seanse, IP, Port.
ClientRowTexts ClientRowCells(const TClientItem& client);
// Connect, Request, Schema, GroupID, ClaimID, Time registration, Time update (empty when never
// refreshed), SessionID.
LockRowTexts LockRowCells(const TLockItem& lock);

// "dd.mm.yyyy hh:mm"; with_seconds appends ":ss".
std::string ListDateTimeText(TDateTime value, bool with_seconds);

// Panel 1: the start moment, "dd.mm.yyyy hh:nn".
std::string StartPanelText(TDateTime start);
// Panel 2: hours and minutes of the time since the start, within its day ("hh:nn").
std::string RunningPanelText(TDateTime now, TDateTime start);
// Panel 3: "<count> clients".
std::string ClientsPanelText(int count);

}  // namespace grevik
