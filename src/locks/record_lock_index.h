// RecordLockIndex: the record locks under every key that LOCK, UNLOCK and LOCK_LIST can find
// them by, each once with and once without the lock's session, in table order within a key.
// The matches of a search are then whole runs, and its first match in table order is the first
// entry of at most two runs, however many locks are held. Sessions are kept as hashes: an entry
// whose session only shares the hash is skipped by the caller.
#pragma once

#include <array>
#include <boost/container/small_vector.hpp>
#include <boost/unordered_map.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>

#include "locks/lock_item.h"

namespace grevik {

class RecordLockIndex {
 public:
  struct Entry {
    int32_t id = 0;
    TLockItem* lock = nullptr;
    bool operator<(const Entry& other) const { return id < other.id; }
  };

  // The locks under one key in table order. Most keys hold one lock, kept in the node; a
  // crowded key keeps its locks in a tree, so a lock joins or leaves it at the cost of one.
  class Run {
   public:
    void Insert(const Entry& entry);
    void Erase(int32_t id);
    size_t size() const { return many_ ? many_->size() : few_.size(); }

    // Calls visit(entry) in table order until it answers false.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
      if (many_) {
        for (const Entry& entry : *many_) {
          if (!visit(entry)) return;
        }
        return;
      }
      for (const Entry& entry : few_) {
        if (!visit(entry)) return;
      }
    }

   private:
    static constexpr size_t kFew = 32;
    boost::container::small_vector<Entry, 1> few_;
    std::unique_ptr<std::set<Entry>> many_;  // from the key's first lock past kFew on
  };

  // Keys, session, Schema and ID of a stored lock change only between its Remove and Add.
  void Add(TLockItem& lock);
  void Remove(TLockItem& lock);

  // The runs of locks that match a LOCK or UNLOCK request (request schema 0: same Ref1 and
  // the same Ref2 or a lock Ref2 of 0; 1 or 2: same Ref1; 3 and above: same Schema, Ref1 and
  // Ref2 each equal or -1 in the request; negative: none), of the session when by_session is
  // set and of any session otherwise. The runs do not overlap and last until the next Add or
  // Remove.
  std::array<const Run*, 2> Matches(int32_t ref1, int32_t ref2, int32_t schema, bool by_session,
                                    std::string_view session) const;
  // The locks of that Schema.
  const Run& OfSchema(int32_t schema) const;
  // How many locks of that Schema have the Ref1 and Ref2 of the arguments, each -1 meaning any.
  int CountOfSchema(int32_t ref1, int32_t ref2, int32_t schema) const;

  // What a search compares: a shape of keys, its values, and the session or any session.
  struct Key {
    uint32_t shape = 0;
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    uint32_t session = 0;  // hash; 0 for the entries of any session
    bool operator==(const Key&) const = default;
  };

 private:
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };

  const Run* RunOf(const Key& key) const;

  boost::unordered_map<Key, Run, KeyHash> runs_;
};

}  // namespace grevik
