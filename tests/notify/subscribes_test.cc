#include "notify/subscribes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "protocol/registry_lock.h"

namespace grevik {
namespace {

std::vector<int32_t> Ids(const TSubscribes::IdMap& subscribes) {
  std::vector<int32_t> ids;
  for (const auto& [id, subscribe] : subscribes) ids.push_back(id);
  return ids;
}

std::vector<int32_t> Ids(const TSubscribes& subscribes) {
  std::vector<int32_t> ids;
  for (const auto& [id, subscribe] : subscribes.items()) ids.push_back(id);
  return ids;
}

TEST(SubscribesTest, HandsOutIdsInTableOrderAndNeverReusesThem) {
  ServerState state;
  std::lock_guard held(state.registry_lock);  // as the command thread calls the tables
  TSubscribes subscribes(state);
  EXPECT_EQ(subscribes.LastID(), 0);
  const TSubscribeItem& first = subscribes.Add(7, 5, "&DATE0=20240310");
  EXPECT_EQ(first.ID, 1);
  EXPECT_EQ(first.ClientID, 7);
  EXPECT_EQ(first.Kind, 5);
  EXPECT_EQ(first.ParamStr, "&DATE0=20240310");
  EXPECT_GT(first.Created, 0);
  subscribes.Add(8, 6, "");
  subscribes.Add(7, 5, "");
  EXPECT_TRUE(subscribes.Remove(3));
  EXPECT_FALSE(subscribes.Remove(3));
  EXPECT_EQ(subscribes.Add(9, 5, "").ID, 4);
  EXPECT_EQ(Ids(subscribes), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(Ids(subscribes.OfKind(5)), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(subscribes.FindSubscribe(2)->ClientID, 8);
  EXPECT_EQ(subscribes.FindSubscribe(3), nullptr);
  EXPECT_EQ(subscribes.FindSubscribe(0), nullptr);
  EXPECT_TRUE(subscribes.OfKind(99).empty());
}

TEST(SubscribesTest, RemoveClientSubscribesTakesOnlyThatClientsFromEveryIndex) {
  ServerState state;
  std::lock_guard held(state.registry_lock);  // as the command thread calls the tables
  TSubscribes subscribes(state);
  subscribes.Add(7, 5, "");  // 1
  subscribes.Add(8, 5, "");  // 2
  subscribes.Add(7, 6, "");  // 3
  subscribes.Add(9, 6, "");  // 4
  EXPECT_EQ(subscribes.RemoveClientSubscribes(7), (std::vector<int32_t>{1, 3}));
  EXPECT_TRUE(subscribes.RemoveClientSubscribes(42).empty());
  EXPECT_EQ(Ids(subscribes), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(Ids(subscribes.OfKind(5)), (std::vector<int32_t>{2}));
  EXPECT_EQ(Ids(subscribes.OfKind(6)), (std::vector<int32_t>{4}));
  // A client that subscribes again starts a fresh index entry.
  subscribes.Add(7, 6, "");
  subscribes.RemoveClientSubscribes(8);
  EXPECT_EQ(Ids(subscribes), (std::vector<int32_t>{4, 5}));
  EXPECT_TRUE(subscribes.OfKind(5).empty());
}

}  // namespace
}  // namespace grevik
