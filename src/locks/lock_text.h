// The texts that describe a lock to clients: parameter texts with the owner, the times and
// the keys of the lock.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "locks/lock_item.h"
#include "locks/lock_view.h"
#include "protocol/request.h"
#include "support/pair_writer.h"

namespace grevik {

// COMPNAME, LOGIN, REGDATE, UPDDATE, NOW, Schema, UPDDATE64, LifeTime, AutoDelete, SessionID.
std::string LockText(const TLockBaseItem& lock);

// LockText, then GROUPSCHEDULE and ROOMSSCHEDULE (Ref1, Ref2), REF1, REF2 and CLIENTID.
std::string RecordLockText(const TLockItem& lock);

// The same fifteen keys for an interval lock, with Int1 and Int2 in place of Ref1 and Ref2:
// one item of LOCK2_LIST.
std::string IntervalLockListText(const TLock2Item& lock);

// The pairs of RecordLockText or IntervalLockListText for a view, NOW showing now.
void WriteLockListPairs(PairWriter& pairs, const LockView& lock, TDateTime now);
// About how many bytes those pairs take.
size_t LockListTextEstimate(const LockView& lock);

// Replies the list texts of the locks, in the order given, under "LOCKS"; a long list is built
// after RegistryLock is released, from the views. Call with RegistryLock held.
void SendLockList(const Request& request, std::vector<LockView> locks);
template <typename Item>
void SendLockList(const Request& request, const std::vector<const Item*>& locks) {
  LockViews views;
  std::vector<LockView> list;
  list.reserve(locks.size());
  for (const Item* lock : locks) list.push_back(views.Of(*lock));
  SendLockList(request, std::move(list));
}

}  // namespace grevik
