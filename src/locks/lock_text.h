// The texts that describe a lock to clients: parameter texts with the owner, the times and
// the keys of the lock.
#pragma once

#include <string>
#include <string_view>

#include "locks/lock_item.h"

namespace grevik {

// COMPNAME, LOGIN, REGDATE, UPDDATE, NOW, Schema, UPDDATE64, LifeTime, AutoDelete, SessionID.
std::string LockText(const TLockBaseItem& lock);

// LockText, then GROUPSCHEDULE and ROOMSSCHEDULE (Ref1, Ref2), REF1, REF2 and CLIENTID.
std::string RecordLockText(const TLockItem& lock);

// The same fifteen keys for an interval lock, with Int1 and Int2 in place of Ref1 and Ref2:
// one item of LOCK2_LIST.
std::string IntervalLockListText(const TLock2Item& lock);

// Appends item to the list under "LOCKS" of a text that holds nothing else (empty at first),
// as AppendToList does, without reading the text again for every item.
void AppendLocksItem(std::string& text, std::string_view item);

}  // namespace grevik
