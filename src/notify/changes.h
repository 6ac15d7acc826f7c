// TChanges: a change queue (targeted or broadcast), owning its changes. The changes wait per
// subscription in publication order, and each publisher's are indexed as well, so a poll, an
// unsubscription and a publisher's disconnect touch only their own changes however many wait
// for others. The copies of one publication share its text, which is kept once. Every
// operation is called with RegistryLock held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "notify/change_budget.h"
#include "notify/change_item.h"
#include "notify/subscribes.h"
#include "registry/clients.h"

namespace grevik {

class TChanges {
 public:
  // One subscription's changes by ID, so in publication order.
  using Queue = std::map<int32_t, std::unique_ptr<TChangeItem>>;

  // The state's RegistryLock guards the queue. The budget, when given, counts its changes; it
  // must outlive the queue.
  explicit TChanges(ServerState& state, ChangeBudget* budget = nullptr);
  ~TChanges();
  TChanges(const TChanges&) = delete;
  TChanges& operator=(const TChanges&) = delete;

  int Count() const { return count_; }
  // The last ID handed out; 0 before the first change.
  int32_t LastID() const { return last_id_; }

  // Appends a copy for the subscription with the next ID, created now; departed: the
  // subscription's client is gone or was never named. Pass every copy of one publication the
  // same text, so that they share it.
  TChangeItem& Add(int32_t subscribe_id, int32_t client_id, int32_t id1, int32_t id2,
                   SharedText param_str, bool departed = false);
  // After a publication: drops the first published changes of the budget's queues while they
  // are over its limits.
  void KeepWithinBudget();
  // The change published first; null when the queue is empty.
  const TChangeItem* Oldest() const;
  // Frees and removes the change published first, if any.
  void DropOldest();
  // The changes waiting for the subscription; empty when there are none.
  const Queue& QueueOf(int32_t subscribe_id) const;
  // Removes the changes waiting for the subscription and hands them over, newest first.
  std::vector<std::unique_ptr<TChangeItem>> TakeSubscribeChanges(int32_t subscribe_id);

  // Frees and removes every change waiting for the subscription.
  void RemoveSubscribeChanges(int32_t subscribe_id);
  // Frees and removes every change that the client published.
  void RemoveClientChanges(int32_t client_id);

  // Departed changes wait for a subscription whose client has gone, so that the workstation can
  // catch up when it comes back and polls that subscription. This marks those now waiting for
  // the subscription as departed.
  void MarkDeparted(int32_t subscribe_id);
  int DepartedCount() const { return static_cast<int>(departed_.size()); }
  // The departed change published first; null when there is none.
  const TChangeItem* OldestDeparted() const;
  // Frees and removes the departed change published first, if any.
  void DropOldestDeparted();

 private:
  // Counts a new change and its text, or forgets a leaving one in the publisher index, the
  // publication order, the departed ones and the count.
  void Index(TChangeItem& change);
  void Unindex(const TChangeItem& change);
  // The first of the changes (ID to subscription ID), or null; and freeing and removing it.
  const TChangeItem* FirstOf(const std::map<int32_t, int32_t>& changes) const;
  void DropFirstOf(const std::map<int32_t, int32_t>& changes);
  // Frees and removes the change with that ID waiting for the subscription.
  void Erase(int32_t subscribe_id, int32_t id);

  std::unordered_map<int32_t, Queue> by_subscribe_;
  // Per publisher its changes by ID; not owned.
  std::unordered_map<int32_t, std::map<int32_t, TChangeItem*>> by_client_;
  // The departed changes by ID, so in publication order, and the subscription each waits for.
  std::map<int32_t, int32_t> departed_;
  // Every change by ID, with the subscription it waits for.
  std::map<int32_t, int32_t> order_;
  // Per shared text, the copies that hold it: the text counts once.
  std::unordered_map<const std::string*, int> texts_;
  ServerState& state_;
  ChangeBudget* budget_;
  int count_ = 0;
  int32_t last_id_ = 0;
};

// Removes the subscription with that ID from the list and its waiting changes from the
// queue, then touches the caller's record; nothing happens when there is no such subscription.
void DropSubscribe(TClients& clients, TSubscribes& subscribes, TChanges& changes,
                   const Connection& caller, int32_t id);

// Makes every disconnect remove the client's subscriptions from the list (their waiting changes
// stay, marked departed) and the changes it published from the queue. Call once for the targeted
// and once for the broadcast pair at start-up; both must outlive every disconnect of clients.
void RemoveNotifyOnDisconnect(TClients& clients, TSubscribes& subscribes, TChanges& changes);

}  // namespace grevik
