// IntervalLockIndex: the interval locks by object (Schema, Int1 and Int2), and within an
// object by the length of their interval, rounded up to a power of two, and their start. The
// locks that can overlap a period then start in a short window before or within it, whatever
// else the object holds, so a conflict search reads few locks beside those that conflict. A
// period that ends before it starts, or has no finite length, is kept apart and read in table
// order; one with an end that is not a number conflicts with nothing and is not kept.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

#include "locks/lock_item.h"

namespace grevik {

class IntervalLockIndex {
 public:
  // Schema, Int1, Int2 and the dates of a stored lock change only between Remove and Add.
  void Add(TLock2Item& lock);
  void Remove(const TLock2Item& lock);

  // The first lock in table order other than excluded_id with that Schema and Int1, with
  // that Int2 or Int2 0, whose closed interval shares an instant with [date1, date2].
  TLock2Item* FindConflict(int32_t int1, int32_t int2, TDateTime date1, TDateTime date2,
                           int32_t schema, int32_t excluded_id) const;

 private:
  struct ObjectKey {
    int32_t schema;
    int32_t int1;
    int32_t int2;
    bool operator==(const ObjectKey&) const = default;
  };
  struct ObjectHash {
    size_t operator()(const ObjectKey& key) const;
  };
  // Locks of one length class by start, then ID.
  using ByStart = std::map<std::pair<TDateTime, int32_t>, TLock2Item*>;
  struct Object {
    std::map<int, ByStart> by_length;    // by class: lengths below 2 to its power
    std::map<int32_t, TLock2Item*> odd;  // by ID
  };

  // The first conflicting lock of one object, or null.
  static TLock2Item* FirstIn(const Object& object, TDateTime date1, TDateTime date2,
                             int32_t excluded_id);

  std::unordered_map<ObjectKey, Object, ObjectHash> objects_;
};

}  // namespace grevik
