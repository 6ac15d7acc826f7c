#include "notify/changes.h"

#include <utility>

#include "support/server_counters.h"

namespace grevik {

TChangeItem& TChanges::Add(int32_t subscribe_id, int32_t client_id, int32_t id1, int32_t id2,
                           std::string param_str) {
  auto item = std::make_unique<TChangeItem>();
  item->ID = ++last_id_;
  Bump(Counters().changes_queued);
  item->SubscribeID = subscribe_id;
  item->ClientID = client_id;
  item->ID1 = id1;
  item->ID2 = id2;
  item->Created = Now();
  item->ParamStr = std::move(param_str);
  TChangeItem& change = *item;
  by_subscribe_[subscribe_id].emplace(change.ID, std::move(item));
  by_client_[client_id].emplace(change.ID, &change);
  ++count_;
  return change;
}

const TChanges::Queue& TChanges::QueueOf(int32_t subscribe_id) const {
  static const Queue kNone;
  auto it = by_subscribe_.find(subscribe_id);
  return it == by_subscribe_.end() ? kNone : it->second;
}

std::vector<std::unique_ptr<TChangeItem>> TChanges::TakeSubscribeChanges(int32_t subscribe_id) {
  std::vector<std::unique_ptr<TChangeItem>> taken;
  auto queue = by_subscribe_.find(subscribe_id);
  if (queue == by_subscribe_.end()) return taken;
  taken.reserve(queue->second.size());
  for (auto it = queue->second.rbegin(); it != queue->second.rend(); ++it) {
    Unindex(*it->second);
    taken.push_back(std::move(it->second));
  }
  count_ -= static_cast<int>(taken.size());
  by_subscribe_.erase(queue);
  return taken;
}

void TChanges::RemoveSubscribeChanges(int32_t subscribe_id) {
  TakeSubscribeChanges(subscribe_id);
}

void TChanges::RemoveClientChanges(int32_t client_id) {
  auto publisher = by_client_.find(client_id);
  if (publisher == by_client_.end()) return;
  for (const auto& [id, change] : publisher->second) {
    if (!departed_.empty()) departed_.erase(id);
    auto queue = by_subscribe_.find(change->SubscribeID);
    queue->second.erase(id);
    if (queue->second.empty()) by_subscribe_.erase(queue);
  }
  count_ -= static_cast<int>(publisher->second.size());
  by_client_.erase(publisher);
}

void TChanges::MarkDeparted(int32_t subscribe_id) {
  for (const auto& [id, change] : QueueOf(subscribe_id)) departed_.emplace(id, subscribe_id);
}

const TChangeItem* TChanges::OldestDeparted() const {
  if (departed_.empty()) return nullptr;
  const auto [id, subscribe_id] = *departed_.begin();
  return by_subscribe_.at(subscribe_id).at(id).get();
}

void TChanges::DropOldestDeparted() {
  if (departed_.empty()) return;
  const auto [id, subscribe_id] = *departed_.begin();
  auto queue = by_subscribe_.find(subscribe_id);
  auto change = queue->second.find(id);
  Unindex(*change->second);
  queue->second.erase(change);
  if (queue->second.empty()) by_subscribe_.erase(queue);
  --count_;
}

void TChanges::Unindex(const TChangeItem& change) {
  auto publisher = by_client_.find(change.ClientID);
  publisher->second.erase(change.ID);
  if (publisher->second.empty()) by_client_.erase(publisher);
  if (!departed_.empty()) departed_.erase(change.ID);
}

void DropSubscribe(TClients& clients, TSubscribes& subscribes, TChanges& changes,
                   const Connection& caller, int32_t id) {
  if (!subscribes.FindSubscribe(id)) return;
  changes.RemoveSubscribeChanges(id);
  subscribes.Remove(id);
  clients.TouchClient(&caller);
}

void RemoveNotifyOnDisconnect(TClients& clients, TSubscribes& subscribes, TChanges& changes) {
  clients.AddCleanup([&subscribes, &changes](TClientItem& client) {
    for (int32_t id : subscribes.RemoveClientSubscribes(client.ID)) changes.MarkDeparted(id);
    changes.RemoveClientChanges(client.ID);
  });
}

}  // namespace grevik
