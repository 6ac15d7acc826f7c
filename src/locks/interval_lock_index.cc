#include "locks/interval_lock_index.h"

#include <cmath>
#include <functional>
#include <limits>

namespace grevik {
namespace {

// The class of a period of zero length; it starts where it ends.
constexpr int kPointClass = std::numeric_limits<int>::min();

// Length classes: class e holds the lengths in [2^(e-1), 2^e), so a lock of that class that
// reaches date1 starts no earlier than date1 - 2^e. False for periods kept apart.
bool LengthClass(const TLock2Item& lock, int* length_class) {
  const TDateTime length = lock.Date2 - lock.Date1;
  if (!(length >= 0) || std::isinf(length)) return false;
  if (length == 0) {
    *length_class = kPointClass;
  } else {
    std::frexp(length, length_class);
  }
  return true;
}

// The earliest start of a lock of the class that can reach date1: date1 - 2^e rounded
// downwards, so that no such lock is missed.
TDateTime EarliestStart(int length_class, TDateTime date1) {
  if (length_class == kPointClass) return date1;
  const TDateTime start = date1 - std::ldexp(1.0, length_class);
  return std::nextafter(start, -std::numeric_limits<TDateTime>::infinity());
}

bool Overlaps(const TLock2Item& lock, TDateTime date1, TDateTime date2) {
  return lock.Date1 <= date2 && lock.Date2 >= date1;
}

}  // namespace

size_t IntervalLockIndex::ObjectHash::operator()(const ObjectKey& key) const {
  const uint64_t high = (static_cast<uint64_t>(static_cast<uint32_t>(key.schema)) << 32) |
                        static_cast<uint32_t>(key.int1);
  return std::hash<uint64_t>{}(high) ^ (std::hash<int32_t>{}(key.int2) * 0x9E3779B97F4A7C15ull);
}

void IntervalLockIndex::Add(TLock2Item& lock) {
  if (std::isnan(lock.Date1) || std::isnan(lock.Date2)) return;
  Object& object = objects_[{lock.Schema, lock.Int1, lock.Int2}];
  int length_class = 0;
  if (LengthClass(lock, &length_class)) {
    object.by_length[length_class].emplace(std::make_pair(lock.Date1, lock.ID), &lock);
  } else {
    object.odd.emplace(lock.ID, &lock);
  }
}

void IntervalLockIndex::Remove(const TLock2Item& lock) {
  auto it = objects_.find({lock.Schema, lock.Int1, lock.Int2});
  if (it == objects_.end()) return;
  Object& object = it->second;
  int length_class = 0;
  if (LengthClass(lock, &length_class)) {
    auto by_start = object.by_length.find(length_class);
    if (by_start != object.by_length.end()) {
      by_start->second.erase({lock.Date1, lock.ID});
      if (by_start->second.empty()) object.by_length.erase(by_start);
    }
  } else {
    object.odd.erase(lock.ID);
  }
  if (object.by_length.empty() && object.odd.empty()) objects_.erase(it);
}

TLock2Item* IntervalLockIndex::FindConflict(int32_t int1, int32_t int2, TDateTime date1,
                                            TDateTime date2, int32_t schema,
                                            int32_t excluded_id) const {
  // An end that is not a number compares false with everything.
  if (std::isnan(date1) || std::isnan(date2)) return nullptr;
  TLock2Item* found = nullptr;
  // A stored Int2 of 0 covers every Int2 of its Int1.
  for (int32_t stored_int2 : {int2, 0}) {
    auto it = objects_.find({schema, int1, stored_int2});
    if (it != objects_.end()) {
      TLock2Item* first = FirstIn(it->second, date1, date2, excluded_id);
      if (first && (!found || first->ID < found->ID)) found = first;
    }
    if (int2 == 0) break;
  }
  return found;
}

TLock2Item* IntervalLockIndex::FirstIn(const Object& object, TDateTime date1, TDateTime date2,
                                       int32_t excluded_id) {
  TLock2Item* found = nullptr;
  for (const auto& [length_class, by_start] : object.by_length) {
    auto it = by_start.lower_bound(
        {EarliestStart(length_class, date1), std::numeric_limits<int32_t>::min()});
    for (; it != by_start.end() && it->first.first <= date2; ++it) {
      TLock2Item* lock = it->second;
      if (lock->ID != excluded_id && lock->Date2 >= date1 && (!found || lock->ID < found->ID)) {
        found = lock;
      }
    }
  }
  for (const auto& [id, lock] : object.odd) {
    if (found && id > found->ID) break;
    if (id != excluded_id && Overlaps(*lock, date1, date2)) {
      found = lock;
      break;
    }
  }
  return found;
}

}  // namespace grevik
