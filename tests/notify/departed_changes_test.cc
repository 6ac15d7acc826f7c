/*
 * Tests how long changes are kept for a subscription whose client has disconnected. The cases
 * subscribe, publish and poll through the notify commands, disconnect a client, and then call
 * DropDepartedChanges with an age limit, a count limit and a chosen time. Count and DepartedCount
 * are checked side by side, because a departed change that leaves its queue has to leave both.
 */
#include "notify/departed_changes.h"

#include <gtest/gtest.h>

#include <string>

#include "notify/notify_env.h"

namespace grevik {
namespace {

class DepartedChangesTest : public NotifyEnv {
 protected:
  // The kind is fixed at 5 here and in Change, so one publication is queued for each subscription
  // made this way.
  void Subscribe(FakeConnection& connection, int32_t client_id) {
    Call(commands_, &NotifyCommands::Subscribe, connection,
         "&ClientID=" + std::to_string(client_id) + "&Kind=5");
  }
  void Change(FakeConnection& connection, int32_t client_id, int32_t claim_id) {
    Call(commands_, &NotifyCommands::Change, connection,
         "&ClientID=" + std::to_string(client_id) + "&Kind=5&ClaimID=" + std::to_string(claim_id));
  }
  std::string IsChange(FakeConnection& connection, int32_t subscribe_id) {
    return StrOf(Call(commands_, &NotifyCommands::IsChange, connection,
                      "&SubscribeID=" + std::to_string(subscribe_id)));
  }
  // Passing the time lets a case move the clock ahead instead of waiting. The result is the number
  // of changes dropped from both queues together.
  int Drop(int max_age_hours, int max_count, TDateTime now = Now()) {
    return DropDepartedChanges(changes_, changes_all_, {max_age_hours, max_count}, now);
  }
};

// What waited when the workstation left stays for its return, within the limits, which drop
// the first published first and count both forms together.
TEST_F(DepartedChangesTest, AReturningWorkstationCatchesUpWithWhatTheLimitsKeep) {
  FakeConnection& a = Register();
  FakeConnection& b = Register();
  Subscribe(a, 1);
  Call(all_commands_, &NotifyAllCommands::SubscribeAll, a, "&ClientID=1&Kind=5");
  for (int claim = 1; claim <= 3; ++claim) Change(b, 2, claim);
  Call(all_commands_, &NotifyAllCommands::ChangeAll, b, "&ClientID=2&Kind=5&ID2=9");
  clients_.DisconnectClient(&a, false);
  EXPECT_EQ(changes_.DepartedCount(), 3);
  EXPECT_EQ(changes_all_.DepartedCount(), 1);

  // Four departed changes just fit a limit of 4, so nothing is dropped and no line is logged.
  EXPECT_EQ(Drop(24, 4), 0);
  EXPECT_EQ(log_.Text().find("DropDepartedChanges"), std::string::npos);
  // Of the four, the two published first go, claims 1 and 2. Claim 3 and the change of the other
  // form stay.
  EXPECT_EQ(Drop(24, 2), 2);
  EXPECT_NE(log_.Text().find("DropDepartedChanges: 2 change(s) of subscriptions whose client "
                             "has gone dropped (older than 24 h or beyond 2); 2 kept\r\n"),
            std::string::npos)
      << log_.Text();

  FakeConnection& back = Register();
  // The poll takes claim 3 out of the queue, so the change of the other form is the only one left
  // for the age checks below.
  EXPECT_EQ(IsChange(back, 1), "3");
  EXPECT_EQ(changes_.DepartedCount(), 0);
  EXPECT_EQ(changes_.Count(), 0);

  // TDateTime counts in days, so 23.0 / 24 is 23 hours. Against a limit of 24 hours the change
  // survives that and is dropped at 25.
  EXPECT_EQ(Drop(24, 100, Now() + 23.0 / 24), 0);
  EXPECT_EQ(Drop(24, 100, Now() + 25.0 / 24), 1);
  EXPECT_EQ(changes_all_.Count(), 0);
  EXPECT_EQ(changes_all_.DepartedCount(), 0);
}

// Changes of live subscriptions are never dropped; a departed change that goes another way
// (its publisher leaves too) leaves the departed count with it.
TEST_F(DepartedChangesTest, OnlyChangesOfDepartedSubscriptionsCountAndGo) {
  FakeConnection& a = Register();
  FakeConnection& b = Register();
  FakeConnection& c = Register();
  Subscribe(a, 1);
  Subscribe(c, 3);
  Change(b, 2, 10);
  Change(b, 2, 11);
  clients_.DisconnectClient(&a, false);
  EXPECT_EQ(changes_.Count(), 4);
  EXPECT_EQ(changes_.DepartedCount(), 2);
  // No count is allowed and the clock is a day ahead, so whatever these limits apply to must go.
  // Only the two changes for a's subscription do; those for c, which is still connected, survive
  // and are polled newest first.
  EXPECT_EQ(Drop(0, 0, Now() + 1), 2);
  EXPECT_EQ(changes_.Count(), 2);
  EXPECT_EQ(IsChange(c, 2), "11,10");

  // With a gone, this change is queued once, for c, and turns into a departed one when c leaves.
  Change(b, 2, 12);
  clients_.DisconnectClient(&c, false);
  EXPECT_EQ(changes_.DepartedCount(), 1);
  // b published claim 12, so its leaving empties the queue and the last Drop has nothing to count.
  clients_.DisconnectClient(&b, false);
  EXPECT_EQ(changes_.DepartedCount(), 0);
  EXPECT_EQ(changes_.Count(), 0);
  EXPECT_EQ(Drop(0, 0, Now() + 1), 0);
}

TEST_F(DepartedChangesTest, LimitsComeFromTheGeneralSection) {
  // A section without the keys gives 24 hours and 100000 changes. A negative count is raised to 0,
  // which keeps no departed change.
  env_.WriteSettings("[general]\r\n");
  EXPECT_EQ(ReadDepartedLimits().max_age_hours, 24);
  EXPECT_EQ(ReadDepartedLimits().max_count, 100000);
  env_.WriteSettings("[general]\r\nDepartedChangeHours=2\r\nDepartedChangeCount=-5\r\n");
  EXPECT_EQ(ReadDepartedLimits().max_age_hours, 2);
  EXPECT_EQ(ReadDepartedLimits().max_count, 0);
}

}  // namespace
}  // namespace grevik
