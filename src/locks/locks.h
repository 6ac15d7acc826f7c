// The lock tables. TLocksBase holds the locks of one kind in table order (creation order,
// which is ID order) and owns them; TLocks is the record-lock table. Searches answer the first
// match in table order, as a scan would, but through indexes, so that the common commands do
// not grow slower with the number of held locks. Every operation is called with RegistryLock
// held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "locks/lock_item.h"
#include "locks/record_lock_index.h"
#include "protocol/connection.h"
#include "protocol/server_state.h"
#include "registry/clients.h"

namespace grevik {

// Locks by ID, so in table order.
template <typename Item>
using LockIdMap = std::map<int32_t, Item*>;

// Adds the lock to (or drops it from) the locks kept under key; a key left without locks goes.
template <typename Key, typename Item>
void IndexLock(std::unordered_map<Key, LockIdMap<Item>>& index, const Key& key, Item& lock,
               bool add) {
  if (add) {
    // IDs grow, so a new lock usually goes last.
    LockIdMap<Item>& locks = index[key];
    locks.emplace_hint(locks.end(), lock.ID, &lock);
    return;
  }
  auto it = index.find(key);
  if (it == index.end()) return;
  it->second.erase(lock.ID);
  if (it->second.empty()) index.erase(it);
}

template <typename Item>
class TLocksBase {
 public:
  using Items = std::map<int32_t, std::unique_ptr<Item>>;

  // The state's RegistryLock guards the table.
  explicit TLocksBase(ServerState& state) : state_(state) {}
  TLocksBase(const TLocksBase&) = delete;
  TLocksBase& operator=(const TLocksBase&) = delete;
  virtual ~TLocksBase() = default;

  ServerState& state() const { return state_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The last ID handed out; 0 before the first lock.
  int32_t LastID() const { return last_id_; }
  // Every lock in table order.
  const Items& items() const { return items_; }

  Item* FindByID(int32_t id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second.get();
  }

  // Appends a lock with the next ID; fill sets its owner and keys before it is indexed.
  template <typename Fill>
  Item& AddLock(Fill&& fill) {
    auto item = std::make_unique<Item>();
    item->ID = ++last_id_;
    fill(*item);
    Item& lock = *item;
    items_.emplace_hint(items_.end(), lock.ID, std::move(item));
    Index(lock, true);
    return lock;
  }

  // Runs change on a stored lock (which may give it a new owner or keys) and indexes it anew.
  template <typename Modify>
  void Change(Item& lock, Modify&& change) {
    Index(lock, false);
    try {
      change(lock);
    } catch (...) {
      Index(lock, true);
      throw;
    }
    Index(lock, true);
  }

  // Frees and removes the lock with that ID; false when there is none.
  bool Remove(int32_t id) {
    auto it = items_.find(id);
    if (it == items_.end()) return false;
    Index(*it->second, false);
    items_.erase(it);
    return true;
  }

  // Frees and removes every lock whose owner's record belongs to the connection.
  void RemoveByConnection(const Connection* connection) {
    auto it = by_connection_.find(connection);
    if (it == by_connection_.end()) return;
    std::vector<int32_t> ids;
    ids.reserve(it->second.size());
    for (auto at = it->second.rbegin(); at != it->second.rend(); ++at) ids.push_back(at->first);
    for (int32_t id : ids) Remove(id);
  }

 protected:
  // Adds the lock to (add true) or drops it from the indexes of the derived table.
  virtual void IndexKeys(Item& lock, bool add) = 0;

 private:
  void Index(Item& lock, bool add) {
    if (lock.Client) IndexLock(by_connection_, Owner(lock), lock, add);
    IndexKeys(lock, add);
  }
  static const Connection* Owner(const Item& lock) { return lock.Client->connection; }

  ServerState& state_;
  Items items_;
  std::unordered_map<const Connection*, LockIdMap<Item>> by_connection_;
  int32_t last_id_ = 0;
};

// Makes every disconnect free the client's locks of the table (RemoveByConnection). Call
// once per table at start-up; the table must outlive every disconnect of clients.
template <typename Item>
void RemoveLocksOnDisconnect(TClients& clients, TLocksBase<Item>& table) {
  clients.AddCleanup(
      [&table](TClientItem& client) { table.RemoveByConnection(client.connection); });
}

// The record-lock table.
class TLocks : public TLocksBase<TLockItem> {
 public:
  using TLocksBase::TLocksBase;

  // The first lock in table order that matches the keys under the request's schema (0: same
  // Ref1 and the same Ref2 or a lock Ref2 of 0; 1 or 2: same Ref1; 3 and above: same Schema
  // and Ref1 and Ref2 each equal or -1 in the request; negative: none), taking first a lock
  // whose SessionID equals session, and, only when session is empty, then any lock.
  TLockItem* FindByKeys(int32_t ref1, int32_t ref2, int32_t schema, std::string_view session) const;
  // Removes every lock that repeated FindByKeys calls would find: each matching lock of that
  // session, or of any session when session is empty. Answers how many went.
  int RemoveByKeys(int32_t ref1, int32_t ref2, int32_t schema, std::string_view session);
  // Locks with that Schema whose Ref1 and Ref2 equal the arguments, each -1 meaning any.
  int CountBySchema(int32_t ref1, int32_t ref2, int32_t schema) const;
  // The locks of that Schema, newest first.
  std::vector<const TLockItem*> LocksOfSchema(int32_t schema) const;

  // Frees every AutoDelete lock (LifeTime not endless) idle for more than LifeTime seconds
  // at the counter reading, with frequency counter ticks per second.
  void UpdateLocks(int64_t counter, int64_t frequency);
  // The same at the current reading of the high-resolution counter.
  void UpdateLocks();

 protected:
  void IndexKeys(TLockItem& lock, bool add) override;

 private:
  RecordLockIndex index_;
  LockIdMap<TLockItem> expiring_;  // AutoDelete with a LifeTime that ends
};

}  // namespace grevik
