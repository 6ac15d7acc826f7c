/*
 * Searches, counts and expires record locks through two indexes: one by keys and session, and one
 * by ID of the locks that can time out. The base table calls IndexKeys whenever a lock is added,
 * changed or removed, which keeps both in step with it.
 */
#include "locks/locks.h"

#include <algorithm>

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
  // Answering false ends the run at its first entry, the lowest ID in it. If two runs start at IDs
  // 7 and 4, the lock with ID 4 wins.
  auto take = [&found](const RecordLockIndex::Entry& entry) {
    if (!found || entry.id < found->ID) found = entry.lock;
    return false;
  };
  for (const RecordLockIndex::Run* run : index_.Matches(ref1, ref2, schema, true, session)) {
    run->ForEach([&](const RecordLockIndex::Entry& entry) {
      // Another session may share the hash.
      if (entry.lock->SessionID != session) return true;
      return take(entry);
    });
  }
  if (found || !session.empty()) return found;
  for (const RecordLockIndex::Run* run : index_.Matches(ref1, ref2, schema, false, session)) {
    run->ForEach(take);
  }
  return found;
}

int TLocks::RemoveByKeys(int32_t ref1, int32_t ref2, int32_t schema, std::string_view session) {
  state().registry_lock.AssertHeld();
  // The IDs are copied out first because Remove changes the very runs being read.
  std::vector<int32_t> ids;
  for (const RecordLockIndex::Run* run :
       index_.Matches(ref1, ref2, schema, !session.empty(), session)) {
    run->ForEach([&](const RecordLockIndex::Entry& entry) {
      if (session.empty() || entry.lock->SessionID == session) ids.push_back(entry.id);
      return true;
    });
  }
  int removed = 0;
  for (int32_t id : ids) removed += Remove(id) ? 1 : 0;
  return removed;
}

int TLocks::CountBySchema(int32_t ref1, int32_t ref2, int32_t schema) const {
  state().registry_lock.AssertHeld();
  return index_.CountOfSchema(ref1, ref2, schema);
}

std::vector<const TLockItem*> TLocks::LocksOfSchema(int32_t schema) const {
  state().registry_lock.AssertHeld();
  const RecordLockIndex::Run& run = index_.OfSchema(schema);
  std::vector<const TLockItem*> locks;
  locks.reserve(run.size());
  run.ForEach([&locks](const RecordLockIndex::Entry& entry) {
    locks.push_back(entry.lock);
    return true;
  });
  // Newest first.
  std::reverse(locks.begin(), locks.end());
  return locks;
}

void TLocks::UpdateLocks(int64_t counter, int64_t frequency) {
  state().registry_lock.AssertHeld();
  std::vector<int32_t> expired;
  // Only collects here, since Remove erases from expiring_ and would invalidate the iterator.
  for (auto it = expiring_.rbegin(); it != expiring_.rend(); ++it) {
    const TLockItem& lock = *it->second;
    // Idle time starts at the later of registration and last update. With LifeTime 30 and
    // frequency 1000, a lock idle for 30000 ticks stays and one idle for 30001 goes.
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
    // Erasing an ID that is not there does nothing, so no Expires test is needed.
    expiring_.erase(lock.ID);
    return;
  }
  index_.Add(lock);
  if (Expires(lock)) expiring_.emplace(lock.ID, &lock);
}

}  // namespace grevik
