#include "notify/changes.h"

#include <utility>

#include "support/server_counters.h"

namespace grevik {

TChanges::TChanges(ServerState& state, ChangeBudget* budget) : state_(state), budget_(budget) {
  if (budget_) budget_->Join(*this);
}

// Dropping the changes one by one gives their share back to the budget; leaving it then keeps
// Enforce from reaching a dead queue.
TChanges::~TChanges() {
  if (!budget_) return;
  while (!order_.empty()) DropOldest();
  budget_->Leave(*this);
}

TChangeItem& TChanges::Add(int32_t subscribe_id, int32_t client_id, int32_t id1, int32_t id2,
                           SharedText param_str, bool departed) {
  auto item = std::make_unique<TChangeItem>();
  item->ID = ++last_id_;
  Bump(state_.counters.changes_queued);
  item->SubscribeID = subscribe_id;
  item->ClientID = client_id;
  item->ID1 = id1;
  item->ID2 = id2;
  item->Created = Now();
  item->ParamStr = std::move(param_str);
  TChangeItem& change = *item;
  by_subscribe_[subscribe_id].emplace(change.ID, std::move(item));
  Index(change);
  if (departed) departed_.emplace(change.ID, subscribe_id);
  return change;
}

void TChanges::KeepWithinBudget() {
  if (budget_) budget_->Enforce();
}

const TChanges::Queue& TChanges::QueueOf(int32_t subscribe_id) const {
  static const Queue kNone;
  auto it = by_subscribe_.find(subscribe_id);
  return it == by_subscribe_.end() ? kNone : it->second;
}

std::vector<std::unique_ptr<TChangeItem>> TChanges::TakeSubscribeChanges(int32_t subscribe_id) {
  state_.registry_lock.AssertHeld();
  std::vector<std::unique_ptr<TChangeItem>> taken;
  auto queue = by_subscribe_.find(subscribe_id);
  if (queue == by_subscribe_.end()) return taken;
  taken.reserve(queue->second.size());
  for (auto it = queue->second.rbegin(); it != queue->second.rend(); ++it) {
    Unindex(*it->second);
    taken.push_back(std::move(it->second));
  }
  by_subscribe_.erase(queue);
  return taken;
}

void TChanges::RemoveSubscribeChanges(int32_t subscribe_id) {
  TakeSubscribeChanges(subscribe_id);
}

void TChanges::RemoveClientChanges(int32_t client_id) {
  state_.registry_lock.AssertHeld();
  auto publisher = by_client_.find(client_id);
  if (publisher == by_client_.end()) return;
  // Erasing the last one erases the publisher's index too.
  std::vector<std::pair<int32_t, int32_t>> changes;
  changes.reserve(publisher->second.size());
  for (const auto& [id, change] : publisher->second) changes.emplace_back(change->SubscribeID, id);
  for (const auto& [subscribe_id, id] : changes) Erase(subscribe_id, id);
}

void TChanges::MarkDeparted(int32_t subscribe_id) {
  for (const auto& [id, change] : QueueOf(subscribe_id)) departed_.emplace(id, subscribe_id);
}

const TChangeItem* TChanges::OldestDeparted() const {
  return FirstOf(departed_);
}

void TChanges::DropOldestDeparted() {
  DropFirstOf(departed_);
}

const TChangeItem* TChanges::Oldest() const {
  return FirstOf(order_);
}

void TChanges::DropOldest() {
  DropFirstOf(order_);
}

const TChangeItem* TChanges::FirstOf(const std::map<int32_t, int32_t>& changes) const {
  if (changes.empty()) return nullptr;
  // IDs count up, so the lowest key is the change queued first.
  const auto [id, subscribe_id] = *changes.begin();
  return by_subscribe_.at(subscribe_id).at(id).get();
}

void TChanges::DropFirstOf(const std::map<int32_t, int32_t>& changes) {
  if (changes.empty()) return;
  // This must be a copy, not a reference: Erase removes this very map entry.
  const auto [id, subscribe_id] = *changes.begin();
  Erase(subscribe_id, id);
}

// The change must be queued under this subscription; neither lookup is checked.
void TChanges::Erase(int32_t subscribe_id, int32_t id) {
  auto queue = by_subscribe_.find(subscribe_id);
  auto change = queue->second.find(id);
  Unindex(*change->second);
  queue->second.erase(change);
  if (queue->second.empty()) by_subscribe_.erase(queue);
}

void TChanges::Index(TChangeItem& change) {
  state_.registry_lock.AssertHeld();
  by_client_[change.ClientID].emplace(change.ID, &change);
  order_.emplace_hint(order_.end(), change.ID, change.SubscribeID);
  ++count_;
  int64_t bytes = kChangeCopyBytes;
  if (!change.ParamStr.empty() && texts_[&change.ParamStr.str()]++ == 0) {
    bytes += static_cast<int64_t>(change.ParamStr.size());
  }
  if (budget_) budget_->Add(1, bytes);
}

void TChanges::Unindex(const TChangeItem& change) {
  state_.registry_lock.AssertHeld();
  auto publisher = by_client_.find(change.ClientID);
  publisher->second.erase(change.ID);
  if (publisher->second.empty()) by_client_.erase(publisher);
  if (!departed_.empty()) departed_.erase(change.ID);
  order_.erase(change.ID);
  --count_;
  int64_t bytes = kChangeCopyBytes;
  if (!change.ParamStr.empty()) {
    auto text = texts_.find(&change.ParamStr.str());
    if (--text->second == 0) {
      texts_.erase(text);
      bytes += static_cast<int64_t>(change.ParamStr.size());
    }
  }
  if (budget_) budget_->Remove(1, bytes);
}

void DropSubscribe(TClients& clients, TSubscribes& subscribes, TChanges& changes,
                   const Connection& caller, int32_t id) {
  // An unknown ID changes nothing and does not touch the client either.
  if (!subscribes.FindSubscribe(id)) return;
  changes.RemoveSubscribeChanges(id);
  subscribes.Remove(id);
  clients.TouchClient(&caller);
}

void RemoveNotifyOnDisconnect(TClients& clients, TSubscribes& subscribes, TChanges& changes) {
  clients.AddCleanup([&subscribes, &changes](TClientItem& client) {
    // Changes waiting for the gone subscriptions stay queued, marked as departed. Those the client
    // published are removed next, whoever waits for them, which also clears a mark just set.
    for (int32_t id : subscribes.RemoveClientSubscribes(client.ID)) changes.MarkDeparted(id);
    changes.RemoveClientChanges(client.ID);
  });
}

}  // namespace grevik
