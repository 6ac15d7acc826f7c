#include "locks/locks2.h"

namespace grevik {
namespace {

uint64_t ObjectKey(int32_t schema, int32_t int1) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(schema)) << 32) | static_cast<uint32_t>(int1);
}

}  // namespace

TLock2Item* TLocks2::FindConflict(int32_t int1, int32_t int2, TDateTime date1, TDateTime date2,
                                  int32_t schema, int32_t excluded_id) const {
  auto it = by_object_.find(ObjectKey(schema, int1));
  if (it == by_object_.end()) return nullptr;
  for (const auto& [id, lock] : it->second) {
    if (id != excluded_id && (lock->Int2 == int2 || lock->Int2 == 0) && lock->Date1 <= date2 &&
        lock->Date2 >= date1) {
      return lock;
    }
  }
  return nullptr;
}

std::vector<const TLock2Item*> TLocks2::LocksOfSchema(int32_t schema) const {
  std::vector<const TLock2Item*> locks;
  for (auto it = items().rbegin(); it != items().rend(); ++it) {
    if (it->second->Schema == schema) locks.push_back(it->second.get());
  }
  return locks;
}

void TLocks2::IndexKeys(TLock2Item& lock, bool add) {
  IndexLock(by_object_, ObjectKey(lock.Schema, lock.Int1), lock, add);
}

}  // namespace grevik
