#include "locks/locks.h"

#include <algorithm>

#include "platform/clock.h"

namespace grevik {
namespace {

uint64_t PairKey(int32_t first, int32_t second) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(first)) << 32) |
         static_cast<uint32_t>(second);
}

template <typename Index, typename Key>
const LockIdMap<TLockItem>* Find(const Index& index, const Key& key) {
  auto it = index.find(key);
  return it == index.end() ? nullptr : &it->second;
}

// The rule of CountBySchema, and of FindByKeys from schema 3 on.
bool MatchesSchemaKeys(const TLockItem& lock, int32_t ref1, int32_t ref2, int32_t schema) {
  return lock.Schema == schema && (lock.Ref1 == ref1 || ref1 == -1) &&
         (lock.Ref2 == ref2 || ref2 == -1);
}

bool MatchesKeys(const TLockItem& lock, int32_t ref1, int32_t ref2, int32_t schema) {
  if (schema == 0) return lock.Ref1 == ref1 && (lock.Ref2 == ref2 || lock.Ref2 == 0);
  if (schema == 1 || schema == 2) return lock.Ref1 == ref1;
  return schema >= 3 && MatchesSchemaKeys(lock, ref1, ref2, schema);
}

bool Expires(const TLockItem& lock) {
  return lock.AutoDelete && lock.LifeTime != kEndlessLifeTime;
}

}  // namespace

TLockItem* TLocks::FindByKeys(int32_t ref1, int32_t ref2, int32_t schema,
                              std::string_view session) const {
  TLockItem* same_session = nullptr;
  TLockItem* any = nullptr;
  for (const IdMap* ids : Candidates(ref1, ref2, schema)) {
    if (!ids) continue;
    for (const auto& [id, lock] : *ids) {
      if (!MatchesKeys(*lock, ref1, ref2, schema)) continue;
      if (!any || id < any->ID) any = lock;
      if (lock->SessionID == session) {
        if (!same_session || id < same_session->ID) same_session = lock;
        break;
      }
    }
  }
  if (same_session) return same_session;
  return session.empty() ? any : nullptr;
}

int TLocks::RemoveByKeys(int32_t ref1, int32_t ref2, int32_t schema, std::string_view session) {
  std::vector<int32_t> ids;
  for (const IdMap* candidates : Candidates(ref1, ref2, schema)) {
    if (!candidates) continue;
    for (const auto& [id, lock] : *candidates) {
      if (MatchesKeys(*lock, ref1, ref2, schema) &&
          (session.empty() || lock->SessionID == session)) {
        ids.push_back(id);
      }
    }
  }
  int removed = 0;
  for (int32_t id : ids) removed += Remove(id) ? 1 : 0;
  return removed;
}

int TLocks::CountBySchema(int32_t ref1, int32_t ref2, int32_t schema) const {
  const IdMap* ids = SchemaCandidates(ref1, ref2, schema);
  if (!ids) return 0;
  // The cap test of LOCK asks for the whole schema: that is the size of its index.
  if (ref1 == -1 && ref2 == -1) return static_cast<int>(ids->size());
  return static_cast<int>(std::count_if(ids->begin(), ids->end(), [&](const auto& entry) {
    return MatchesSchemaKeys(*entry.second, ref1, ref2, schema);
  }));
}

std::vector<const TLockItem*> TLocks::LocksOfSchema(int32_t schema) const {
  std::vector<const TLockItem*> locks;
  if (const IdMap* ids = Find(by_schema_, schema)) {
    locks.reserve(ids->size());
    for (auto it = ids->rbegin(); it != ids->rend(); ++it) locks.push_back(it->second);
  }
  return locks;
}

void TLocks::UpdateLocks(int64_t counter, int64_t frequency) {
  std::vector<int32_t> expired;
  for (auto it = expiring_.rbegin(); it != expiring_.rend(); ++it) {
    const TLockItem& lock = *it->second;
    const double idle = static_cast<double>(counter - std::max(lock.RegCounter, lock.UpdCounter)) /
                        static_cast<double>(frequency);
    if (idle > static_cast<double>(lock.LifeTime)) expired.push_back(lock.ID);
  }
  for (int32_t id : expired) Remove(id);
}

void TLocks::UpdateLocks() {
  UpdateLocks(HighResCounter(), HighResFrequency());
}

void TLocks::IndexKeys(TLockItem& lock, bool add) {
  IndexLock(by_ref1_, lock.Ref1, lock, add);
  IndexLock(by_refs_, PairKey(lock.Ref1, lock.Ref2), lock, add);
  IndexLock(by_schema_ref2_, PairKey(lock.Schema, lock.Ref2), lock, add);
  IndexLock(by_schema_, lock.Schema, lock, add);
  if (!add) {
    expiring_.erase(lock.ID);
  } else if (Expires(lock)) {
    expiring_.emplace(lock.ID, &lock);
  }
}

std::array<const TLocks::IdMap*, 2> TLocks::Candidates(int32_t ref1, int32_t ref2,
                                                       int32_t schema) const {
  if (schema == 0) {
    // A lock with Ref2 0 covers every Ref2 of its Ref1.
    return {Find(by_refs_, PairKey(ref1, ref2)),
            ref2 == 0 ? nullptr : Find(by_refs_, PairKey(ref1, 0))};
  }
  if (schema == 1 || schema == 2) return {Find(by_ref1_, ref1), nullptr};
  if (schema >= 3) return {SchemaCandidates(ref1, ref2, schema), nullptr};
  return {nullptr, nullptr};
}

const TLocks::IdMap* TLocks::SchemaCandidates(int32_t ref1, int32_t ref2, int32_t schema) const {
  if (ref1 != -1) {
    return ref2 != -1 ? Find(by_refs_, PairKey(ref1, ref2)) : Find(by_ref1_, ref1);
  }
  return ref2 != -1 ? Find(by_schema_ref2_, PairKey(schema, ref2)) : Find(by_schema_, schema);
}

}  // namespace grevik
