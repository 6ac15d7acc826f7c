// TSubscribes: a subscription list (targeted or broadcast) in table order, which is ID order,
// owning its subscriptions. Lookups answer what a scan in table order would, through indexes
// by ID, kind and client, so that no command pays for the subscriptions of others. Every
// operation is called with RegistryLock held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "notify/subscribe_item.h"
#include "protocol/server_state.h"

namespace grevik {

class TSubscribes {
 public:
  using Items = std::map<int32_t, std::unique_ptr<TSubscribeItem>>;
  // Subscriptions by ID, so in table order; not owned.
  using IdMap = std::map<int32_t, TSubscribeItem*>;

  // The state's RegistryLock guards the table.
  explicit TSubscribes(ServerState& state) : state_(state) {}
  TSubscribes(const TSubscribes&) = delete;
  TSubscribes& operator=(const TSubscribes&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // The last ID handed out; 0 before the first subscription.
  int32_t LastID() const { return last_id_; }
  const Items& items() const { return items_; }

  // Appends a subscription with the next ID, created now.
  TSubscribeItem& Add(int32_t client_id, int32_t kind, std::string param_str);
  // The subscription with that ID, or null.
  TSubscribeItem* FindSubscribe(int32_t id) const;
  // The subscriptions of a kind in table order; empty when there are none.
  const IdMap& OfKind(int32_t kind) const;

  // Frees and removes the subscription with that ID; false when there is none.
  bool Remove(int32_t id);
  // Frees and removes every subscription whose ClientID is client_id; answers their IDs.
  std::vector<int32_t> RemoveClientSubscribes(int32_t client_id);

 private:
  ServerState& state_;
  Items items_;
  std::unordered_map<int32_t, IdMap> by_kind_;
  std::unordered_map<int32_t, IdMap> by_client_;
  int32_t last_id_ = 0;
};

}  // namespace grevik
