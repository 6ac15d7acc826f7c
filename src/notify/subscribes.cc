#include "notify/subscribes.h"

#include <utility>
#include <vector>

namespace grevik {
namespace {

// Drops the subscription from the ones kept under key; a key left without any goes.
void Unindex(std::unordered_map<int32_t, TSubscribes::IdMap>& index, int32_t key, int32_t id) {
  auto it = index.find(key);
  if (it == index.end()) return;
  it->second.erase(id);
  if (it->second.empty()) index.erase(it);
}

}  // namespace

TSubscribeItem& TSubscribes::Add(int32_t client_id, int32_t kind, std::string param_str) {
  state_.registry_lock.AssertHeld();
  auto item = std::make_unique<TSubscribeItem>();
  item->ID = ++last_id_;
  item->ClientID = client_id;
  item->Kind = kind;
  item->Created = Now();
  item->ParamStr = std::move(param_str);
  TSubscribeItem& subscribe = *item;
  items_.emplace(subscribe.ID, std::move(item));
  by_kind_[kind].emplace(subscribe.ID, &subscribe);
  by_client_[client_id].emplace(subscribe.ID, &subscribe);
  return subscribe;
}

TSubscribeItem* TSubscribes::FindSubscribe(int32_t id) const {
  state_.registry_lock.AssertHeld();
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.get();
}

const TSubscribes::IdMap& TSubscribes::OfKind(int32_t kind) const {
  // Static, because the caller receives a reference that must outlive this call.
  static const IdMap kNone;
  auto it = by_kind_.find(kind);
  return it == by_kind_.end() ? kNone : it->second;
}

bool TSubscribes::Remove(int32_t id) {
  state_.registry_lock.AssertHeld();
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  Unindex(by_kind_, it->second->Kind, id);
  Unindex(by_client_, it->second->ClientID, id);
  items_.erase(it);
  return true;
}

std::vector<int32_t> TSubscribes::RemoveClientSubscribes(int32_t client_id) {
  state_.registry_lock.AssertHeld();
  std::vector<int32_t> ids;
  auto it = by_client_.find(client_id);
  if (it == by_client_.end()) return ids;
  ids.reserve(it->second.size());
  for (const auto& [id, subscribe] : it->second) ids.push_back(id);
  for (int32_t id : ids) Remove(id);
  return ids;
}

}  // namespace grevik
