/*
 * Keeps interval locks in two indexes, one that finds conflicting intervals and one by Schema, and
 * updates both together in IndexKeys.
 */
#include "locks/locks2.h"

namespace grevik {

TLock2Item* TLocks2::FindConflict(int32_t int1, int32_t int2, TDateTime date1, TDateTime date2,
                                  int32_t schema, int32_t excluded_id) const {
  return intervals_.FindConflict(int1, int2, date1, date2, schema, excluded_id);
}

std::vector<const TLock2Item*> TLocks2::LocksOfSchema(int32_t schema) const {
  state().registry_lock.AssertHeld();
  std::vector<const TLock2Item*> locks;
  // Uses find because operator[] would leave an empty entry for a Schema without locks.
  auto it = by_schema_.find(schema);
  if (it == by_schema_.end()) return locks;
  locks.reserve(it->second.size());
  // The map ascends by ID, so the walk goes backwards.
  for (auto at = it->second.rbegin(); at != it->second.rend(); ++at) locks.push_back(at->second);
  return locks;
}

void TLocks2::IndexKeys(TLock2Item& lock, bool add) {
  state().registry_lock.AssertHeld();
  IndexLock(by_schema_, lock.Schema, lock, add);
  if (add) {
    intervals_.Add(lock);
  } else {
    intervals_.Remove(lock);
  }
}

}  // namespace grevik
