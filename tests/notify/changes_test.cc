#include "notify/changes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "notify/notify_env.h"
#include "protocol/registry_lock.h"

namespace grevik {
namespace {

// The ID2 values of the changes, in the order given.
std::vector<int32_t> Id2s(const std::vector<std::unique_ptr<TChangeItem>>& changes) {
  std::vector<int32_t> ids;
  for (const auto& change : changes) ids.push_back(change->ID2);
  return ids;
}

// For a queue that is looked at without being taken; its entries are pairs of key and change.
std::vector<int32_t> Id2s(const TChanges::Queue& queue) {
  std::vector<int32_t> ids;
  for (const auto& [id, change] : queue) ids.push_back(change->ID2);
  return ids;
}

TEST(ChangesTest, APollTakesItsOwnQueueNewestFirst) {
  ServerState state;
  std::lock_guard held(state.registry_lock);  // as the command thread calls the tables
  TChanges changes(state);
  const TChangeItem& first = changes.Add(1, 20, 100, 3, "&A=1");
  EXPECT_EQ(first.ID, 1);
  EXPECT_EQ(first.SubscribeID, 1);
  EXPECT_EQ(first.ClientID, 20);
  EXPECT_EQ(first.ID1, 100);
  EXPECT_EQ(first.ParamStr, "&A=1");
  EXPECT_GT(first.Created, 0);
  changes.Add(2, 20, 0, 9, "");
  changes.Add(1, 21, 0, 4, "");
  changes.Add(1, 20, 0, 5, "");
  EXPECT_EQ(changes.Count(), 4);
  EXPECT_EQ(changes.LastID(), 4);

  EXPECT_EQ(Id2s(changes.TakeSubscribeChanges(1)), (std::vector<int32_t>{5, 4, 3}));
  EXPECT_TRUE(changes.TakeSubscribeChanges(1).empty());
  EXPECT_EQ(changes.Count(), 1);
  // The taken changes are gone from their publishers' index as well.
  changes.RemoveClientChanges(21);
  changes.RemoveClientChanges(20);
  EXPECT_EQ(changes.Count(), 0);
  EXPECT_TRUE(changes.QueueOf(2).empty());
  EXPECT_EQ(changes.Add(1, 20, 0, 6, "").ID, 5);
}

TEST(ChangesTest, RemovalsByPublisherAndBySubscriptionKeepTheRest) {
  ServerState state;
  std::lock_guard held(state.registry_lock);  // as the command thread calls the tables
  TChanges changes(state);
  changes.Add(1, 20, 0, 1, "");
  changes.Add(2, 20, 0, 2, "");
  changes.Add(1, 21, 0, 3, "");
  changes.Add(2, 21, 0, 4, "");
  changes.Add(3, 20, 0, 5, "");
  changes.RemoveClientChanges(20);
  changes.RemoveClientChanges(99);
  EXPECT_EQ(changes.Count(), 2);
  EXPECT_EQ(Id2s(changes.QueueOf(1)), (std::vector<int32_t>{3}));
  EXPECT_EQ(Id2s(changes.QueueOf(2)), (std::vector<int32_t>{4}));
  EXPECT_TRUE(changes.QueueOf(3).empty());

  changes.RemoveSubscribeChanges(2);
  changes.RemoveSubscribeChanges(99);
  EXPECT_EQ(changes.Count(), 1);
  changes.RemoveClientChanges(21);
  EXPECT_EQ(changes.Count(), 0);
  EXPECT_TRUE(changes.QueueOf(1).empty());
}

class NotifyCleanupTest : public NotifyEnv {};

// A leaving client takes its subscriptions of both lists and the changes it published from
// both queues; changes queued for its subscriptions by others stay and can still be polled.
TEST_F(NotifyCleanupTest, DisconnectRemovesSubscriptionsAndPublishedChangesOfBothForms) {
  FakeConnection& a = Register();  // client 1
  FakeConnection& b = Register();  // client 2
  FakeConnection& c = Register();  // client 3
  subscribes_.Add(1, 5, "");       // 1
  subscribes_.Add(2, 5, "");       // 2
  subscribes_all_.Add(1, 5, "");   // 1
  subscribes_all_.Add(2, 5, "");   // 2
  for (TChanges* queue : {&changes_, &changes_all_}) {
    queue->Add(2, 1, 0, 10, "");  // a publishes for b
    queue->Add(2, 3, 0, 30, "");  // c publishes for b
    queue->Add(1, 3, 0, 31, "");  // c publishes for a
  }
  // Client 1 takes along change 10, which it published, but not 31, which waits for its
  // subscription.
  clients_.DisconnectClient(&a, true);

  for (const TSubscribes* list : {&subscribes_, &subscribes_all_}) {
    EXPECT_EQ(list->FindSubscribe(1), nullptr);
    EXPECT_NE(list->FindSubscribe(2), nullptr);
  }
  EXPECT_EQ(StrOf(Call(commands_, &NotifyCommands::IsChange, b, "&SubscribeID=2")), "30");
  // Subscription 1 is gone by now, yet its queue can still be polled, and by a client that never
  // owned it.
  EXPECT_EQ(StrOf(Call(commands_, &NotifyCommands::IsChange, c, "&SubscribeID=1")), "31");
  EXPECT_EQ(changes_.Count(), 0);
  // IsChangeAll answers with keyed text, not a plain list. Its ID1 key carries the ID2 values
  // given to Add.
  auto poll_all = [this](FakeConnection& connection, const std::string& keys) {
    return GetStr(StrOf(Call(all_commands_, &NotifyAllCommands::IsChangeAll, connection, keys)),
                  "ID1");
  };
  EXPECT_EQ(poll_all(b, "&SubscribeID=2"), "30");
  EXPECT_EQ(poll_all(c, "&SubscribeID=1"), "31");
  EXPECT_EQ(changes_all_.Count(), 0);
}

}  // namespace
}  // namespace grevik
