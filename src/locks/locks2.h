// TLocks2: the interval-lock table, with its own IDs. Every operation is called with
// RegistryLock held.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "locks/interval_lock_index.h"
#include "locks/lock_item.h"
#include "locks/locks.h"

namespace grevik {

class TLocks2 : public TLocksBase<TLock2Item> {
 public:
  using TLocksBase::TLocksBase;

  // The first lock in table order other than excluded_id (-1 excludes none) with that Schema
  // and Int1, with that Int2 or Int2 0, whose closed interval shares an instant with
  // [date1, date2].
  TLock2Item* FindConflict(int32_t int1, int32_t int2, TDateTime date1, TDateTime date2,
                           int32_t schema, int32_t excluded_id) const;
  // The locks of that Schema, newest first.
  std::vector<const TLock2Item*> LocksOfSchema(int32_t schema) const;

 protected:
  void IndexKeys(TLock2Item& lock, bool add) override;

 private:
  IntervalLockIndex intervals_;
  std::unordered_map<int32_t, LockIdMap<TLock2Item>> by_schema_;
};

}  // namespace grevik
