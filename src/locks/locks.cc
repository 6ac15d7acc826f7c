#include "locks/locks.h"

#include <algorithm>
#include <iterator>

#include "platform/clock.h"

namespace grevik {
namespace {

bool Expires(const TLockItem& lock) {
  return lock.AutoDelete && lock.LifeTime != kEndlessLifeTime;
}

}  // namespace

TLockItem* TLocks::FindByKeys(int32_t ref1, int32_t ref2, int32_t schema,
                              std::string_view session) const {
  TLockItem* found = nullptr;
  for (const auto& [first, last] : index_.Matches(ref1, ref2, schema, true, session)) {
    for (auto it = first; it != last; ++it) {
      // Another session may share the hash.
      if (it->lock->SessionID != session) continue;
      if (!found || it->id < found->ID) found = it->lock;
      break;
    }
  }
  if (found || !session.empty()) return found;
  for (const auto& [first, last] : index_.Matches(ref1, ref2, schema, false, session)) {
    if (first != last && (!found || first->id < found->ID)) found = first->lock;
  }
  return found;
}

int TLocks::RemoveByKeys(int32_t ref1, int32_t ref2, int32_t schema, std::string_view session) {
  state().registry_lock.AssertHeld();
  std::vector<int32_t> ids;
  for (const auto& [first, last] : index_.Matches(ref1, ref2, schema, !session.empty(), session)) {
    for (auto it = first; it != last; ++it) {
      if (session.empty() || it->lock->SessionID == session) ids.push_back(it->id);
    }
  }
  int removed = 0;
  for (int32_t id : ids) removed += Remove(id) ? 1 : 0;
  return removed;
}

int TLocks::CountBySchema(int32_t ref1, int32_t ref2, int32_t schema) const {
  state().registry_lock.AssertHeld();
  // The cap test of LOCK asks for the whole schema, which is counted as it changes.
  if (ref1 == -1 && ref2 == -1) return index_.CountOfSchema(schema);
  const auto [first, last] = index_.OfSchema(ref1, ref2, schema);
  return static_cast<int>(std::distance(first, last));
}

std::vector<const TLockItem*> TLocks::LocksOfSchema(int32_t schema) const {
  state().registry_lock.AssertHeld();
  std::vector<const TLockItem*> locks;
  locks.reserve(static_cast<size_t>(index_.CountOfSchema(schema)));
  const auto [first, last] = index_.OfSchema(-1, -1, schema);
  for (auto it = std::make_reverse_iterator(last); it != std::make_reverse_iterator(first); ++it) {
    locks.push_back(it->lock);
  }
  return locks;
}

void TLocks::UpdateLocks(int64_t counter, int64_t frequency) {
  state().registry_lock.AssertHeld();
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
  state().registry_lock.AssertHeld();
  if (!add) {
    index_.Remove(lock);
    expiring_.erase(lock.ID);
    return;
  }
  index_.Add(lock);
  if (Expires(lock)) expiring_.emplace(lock.ID, &lock);
}

}  // namespace grevik
