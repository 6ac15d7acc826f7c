#include "notify/change_budget.h"

#include <gtest/gtest.h>

#include <string>

#include "notify/notify_env.h"

namespace grevik {
namespace {

class ChangeBudgetTest : public NotifyEnv {
 protected:
  void SubscribeAll(FakeConnection& connection, int32_t client_id) {
    Call(all_commands_, &NotifyAllCommands::SubscribeAll, connection,
         "&ClientID=" + std::to_string(client_id) + "&Kind=5");
  }
  void ChangeAll(FakeConnection& connection, int32_t id2, const std::string& text = "") {
    Call(all_commands_, &NotifyAllCommands::ChangeAll, connection,
         "&ClientID=1&Kind=5&ID2=" + std::to_string(id2) + "&ParamStr=" + text);
  }
  std::string PollAll(FakeConnection& connection, int32_t subscribe_id) {
    return StrOf(Call(all_commands_, &NotifyAllCommands::IsChangeAll, connection,
                      "&SubscribeID=" + std::to_string(subscribe_id)));
  }
};

// One broadcast to many subscriptions keeps its text once: every copy shares it, it counts
// once against the bound, and each subscriber still receives it whole.
TEST_F(ChangeBudgetTest, TheTextOfOneChangeIsKeptAndCountedOnceForAllItsQueues) {
  constexpr int kSubscribers = 50;
  const std::string text(15000, 'x');
  FakeConnection& publisher = Register();
  for (int n = 1; n <= kSubscribers; ++n) SubscribeAll(Register(), n + 1);
  ChangeAll(publisher, 7, text);

  EXPECT_EQ(budget_.Count(), kSubscribers);
  EXPECT_EQ(budget_.Bytes(), static_cast<int64_t>(text.size()) + kSubscribers * kChangeCopyBytes);
  const std::string& first = changes_all_.QueueOf(1).begin()->second->ParamStr.str();
  EXPECT_EQ(&changes_all_.QueueOf(kSubscribers).begin()->second->ParamStr.str(), &first);

  EXPECT_EQ(GetStr(PollAll(publisher, 1), "PARAMSTR"), text);
  EXPECT_EQ(budget_.Bytes(),
            static_cast<int64_t>(text.size()) + (kSubscribers - 1) * kChangeCopyBytes);
  for (int n = 2; n <= kSubscribers; ++n) PollAll(publisher, n);
  EXPECT_EQ(budget_.Count(), 0);
  EXPECT_EQ(budget_.Bytes(), 0);
}

// Past either limit a publication drops the first published changes of both queues, also
// those of a subscription that no disconnect would ever end.
TEST_F(ChangeBudgetTest, APublicationPastTheLimitsDropsTheFirstPublishedOfEitherQueue) {
  FakeConnection& publisher = Register();
  Call(commands_, &NotifyCommands::Subscribe, publisher, "&ClientID=0&Kind=5");  // no ClientID
  SubscribeAll(publisher, 0);
  budget_.SetLimits({3, int64_t{1} << 20});
  Call(commands_, &NotifyCommands::Change, publisher, "&ClientID=9&Kind=5&ClaimID=1");
  for (int id2 = 2; id2 <= 4; ++id2) ChangeAll(publisher, id2);
  EXPECT_EQ(changes_.Count(), 0);
  EXPECT_EQ(budget_.Count(), 3);
  EXPECT_EQ(GetStr(PollAll(publisher, 1), "ID1"), "4|3|2");

  budget_.SetLimits({100, 2 * kChangeCopyBytes + 9});
  ChangeAll(publisher, 5, "0123456789");
  ChangeAll(publisher, 6);
  EXPECT_EQ(GetStr(PollAll(publisher, 1), "ID1"), "6");
  EXPECT_EQ(budget_.TakeDropped(), 2);
  EXPECT_EQ(budget_.TakeDropped(), 0);
}

// Changes for a subscription whose ClientID names no connected client count as departed from
// the start, so the departed limits hold for them too.
TEST_F(ChangeBudgetTest, ChangesForASubscriptionWithoutItsClientCountAsDeparted) {
  FakeConnection& publisher = Register();   // client 1
  FakeConnection& subscriber = Register();  // client 2
  SubscribeAll(subscriber, 2);
  SubscribeAll(subscriber, 0);
  SubscribeAll(subscriber, 77);
  ChangeAll(publisher, 8);
  EXPECT_EQ(changes_all_.Count(), 3);
  EXPECT_EQ(changes_all_.DepartedCount(), 2);
}

}  // namespace
}  // namespace grevik
