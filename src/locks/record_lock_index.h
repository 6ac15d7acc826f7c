// RecordLockIndex: the record locks under every key that LOCK, UNLOCK and LOCK_LIST search by,
// each once with and once without the lock's session, in table order within a key. The
// matches of a search are then whole runs of entries, and its first match in table order is the
// first entry of at most two runs, however many locks are held. Sessions are kept as hashes: an
// entry whose session only shares the hash is skipped by the caller.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <unordered_map>

#include "locks/lock_item.h"

namespace grevik {

class RecordLockIndex {
 public:
  // What a search compares: a shape of keys, its values, and the session or any session.
  struct Key {
    uint32_t shape = 0;
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    uint32_t session = 0;  // hash; 0 for the entries of any session
    auto operator<=>(const Key&) const = default;
  };
  struct Entry {
    Key key;
    int32_t id = 0;
    TLockItem* lock = nullptr;
    bool operator<(const Entry& other) const {
      return key != other.key ? key < other.key : id < other.id;
    }
  };
  using Entries = std::set<Entry>;
  using Run = std::pair<Entries::const_iterator, Entries::const_iterator>;

  // Keys, session, Schema and ID of a stored lock change only between its Remove and Add.
  void Add(TLockItem& lock);
  void Remove(TLockItem& lock);

  // The runs of locks that match a LOCK or UNLOCK request (request schema 0: same Ref1 and
  // the same Ref2 or a lock Ref2 of 0; 1 or 2: same Ref1; 3 and above: same Schema, Ref1 and
  // Ref2 each equal or -1 in the request; negative: none), of the session when by_session is
  // set and of any session otherwise. Each run is in table order; the runs do not overlap.
  std::array<Run, 2> Matches(int32_t ref1, int32_t ref2, int32_t schema, bool by_session,
                             std::string_view session) const;
  // The locks of that Schema whose Ref1 and Ref2 equal the arguments, each -1 meaning any.
  Run OfSchema(int32_t ref1, int32_t ref2, int32_t schema) const;
  int CountOfSchema(int32_t schema) const;

 private:
  Run RunOf(const Key& key) const;
  void Update(TLockItem& lock, bool add);

  Entries entries_;
  std::unordered_map<int32_t, int> schema_counts_;
};

}  // namespace grevik
