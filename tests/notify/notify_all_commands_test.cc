/*
 * Sends broadcast subscribe, publish, poll and unsubscribe requests to NotifyAllCommands and
 * checks the replies, the log and the stored lists. Each helper turns key text into a Call on one
 * handler and hands back the opened replies, or for the poll just the STR text. The usual path is
 * to subscribe on connection a, publish on b, then poll a by subscription ID, which empties that
 * subscription's queue.
 */
#include "notify/notify_all_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "notify/notify_env.h"
#include "support/param_text.h"

namespace grevik {
namespace {

class NotifyAllCommandsTest : public NotifyEnv {
 protected:
  Replies SubscribeAll(FakeConnection& connection, const std::string& keys) {
    return Call(all_commands_, &NotifyAllCommands::SubscribeAll, connection, keys);
  }
  Replies UnsubscribeAll(FakeConnection& connection, const std::string& keys) {
    return Call(all_commands_, &NotifyAllCommands::UnsubscribeAll, connection, keys);
  }
  Replies ChangeAll(FakeConnection& connection, const std::string& keys) {
    return Call(all_commands_, &NotifyAllCommands::ChangeAll, connection, keys);
  }
  // The result text of the poll (the reply's STR).
  std::string IsChangeAll(FakeConnection& connection, int32_t subscribe_id) {
    return StrOf(Call(all_commands_, &NotifyAllCommands::IsChangeAll, connection,
                      "&SubscribeID=" + std::to_string(subscribe_id)));
  }
};

TEST_F(NotifyAllCommandsTest, DeliversCrosswiseWithThePublishersTextAndTracesEveryCommand) {
  FakeConnection& a = Register();
  FakeConnection& b = Register();
  const Replies subscribed = SubscribeAll(a, "&ClientID=1&Kind=3&ParamStr=S");
  ASSERT_EQ(subscribed.size(), 1u);
  // rfind at position 0 can match only at the start, so this is a prefix test that leaves the TIME
  // value open.
  EXPECT_EQ(subscribed[0].rfind("&INT=1&RID=3&TIME=", 0), 0u) << subscribed[0];
  EXPECT_TRUE(ChangeAll(b, "&ClientID=2&Kind=3&ID1=10&ID2=20&ParamStr=X/E1").empty());
  const std::string result = IsChangeAll(a, 1);
  // Escaped as list items, then once more as values.
  EXPECT_EQ(result, "&ID1=20&ID2=10&PARAMSTR=X//E1");
  // GetStr undoes the outer escape, X//E1 to X/E1, and ListItem the inner one, giving X=1.
  EXPECT_EQ(ListItem(GetStr(result, "PARAMSTR"), 1), "X=1");
  EXPECT_EQ(IsChangeAll(a, 1), "");
  UnsubscribeAll(a, "&SubsribeID=1");

  // The whole log is compared, so order and spacing count. The publish line leaves out the
  // parameter text, and publish and unsubscribe write no OUT line.
  EXPECT_EQ(log_.Text(),
            "> PARAMETERS(IN): CLIENT.ID= 1; KIND= 3; PARAMSTR= S\r\n"
            "> PARAMETERS(OUT): RES=1\r\n"
            "> PARAMETERS(IN): CLIENT.ID=2; KIND=3; ID1=10; ID2=20\r\n"
            "> PARAMETERS(IN): SUBSCRIBE.ID=1\r\n"
            "> PARAMETERS(OUT): RES=&ID1=20&ID2=10&PARAMSTR=X//E1\r\n"
            "> PARAMETERS(IN): SUBSCRIBE.ID=1\r\n"
            "> PARAMETERS(OUT): RES=\r\n"
            "> PARAMETERS(IN): SCRIBE.ID= 1\r\n");
}

TEST_F(NotifyAllCommandsTest, ListsRunNewestFirstAndAnEmptyHeadTextLeavesNoTrace) {
  FakeConnection& a = Register();
  FakeConnection& b = Register();
  SubscribeAll(a, "&ClientID=1&Kind=3");
  ChangeAll(b, "&ClientID=2&Kind=3&ID1=1&ID2=2");
  ChangeAll(b, "&ClientID=2&Kind=3&ID1=3&ID2=4&ParamStr=a|b");
  ChangeAll(b, "&ClientID=2&Kind=3&ID1=5&ID2=6");
  const std::string result = IsChangeAll(a, 1);
  // The IDs are swapped on delivery, so ID1 lists the published ID2 values, newest first: 6, 4, 2.
  EXPECT_EQ(GetStr(result, "ID1"), "6|4|2");
  EXPECT_EQ(GetStr(result, "ID2"), "5|3|1");
  // The newest text is empty and vanishes; the oldest one keeps its place.
  const std::string texts = GetStr(result, "PARAMSTR");
  EXPECT_EQ(texts, "a/Db|");
  // Two texts stand against three IDs, so positions don't line up: text 1 belongs to the second
  // ID.
  EXPECT_EQ(ListCount(texts), 2);
  EXPECT_EQ(ListItem(texts, 1), "a|b");
}

TEST_F(NotifyAllCommandsTest, ReachesEveryOtherClientOfTheKindWhateverItsPeriod) {
  FakeConnection& a = Register();
  FakeConnection& b = Register();
  SubscribeAll(a, "&ClientID=1&Kind=3&ParamStr=/ADATE1=19000101");  // 1
  SubscribeAll(b, "&ClientID=2&Kind=3");                            // 2: the publisher's own
  SubscribeAll(a, "&ClientID=1&Kind=4");                            // 3
  // The change starts in 2024, long after subscription 1 ended in 1900, and is still delivered.
  // IsOutsider=1 does not bring the publisher its own change here either.
  ChangeAll(b, "&ClientID=2&Kind=3&ID2=8&ParamStr=/AIsOutsider=1/ADATE0=20240101");
  EXPECT_EQ(GetStr(IsChangeAll(a, 1), "ID1"), "8");
  EXPECT_EQ(IsChangeAll(b, 2), "");
  EXPECT_EQ(IsChangeAll(a, 3), "");
  EXPECT_EQ(IsChangeAll(a, 0), "");
}

TEST_F(NotifyAllCommandsTest, UnsubscribeAllLeavesTheTargetedListAlone) {
  FakeConnection& a = Register();
  FakeConnection& b = Register();
  // Each list counts from 1, so both now hold an ID 1 and the removal below must pick the right
  // one.
  EXPECT_EQ(IntOf(SubscribeAll(a, "&ClientID=1&Kind=3")), 1);
  EXPECT_EQ(IntOf(Call(commands_, &NotifyCommands::Subscribe, a, "&ClientID=1&Kind=3")), 1);
  ChangeAll(b, "&ClientID=2&Kind=3&ID2=8");
  // This spelling of the key names no subscription for UnsubscribeAll, so nothing is removed and
  // LastTime stays 0.
  UnsubscribeAll(a, "&SubscribeID=1");
  EXPECT_NE(subscribes_all_.FindSubscribe(1), nullptr);
  EXPECT_EQ(Client(a).LastTime, 0);
  UnsubscribeAll(a, "&SubsribeID=1");
  EXPECT_GT(Client(a).LastTime, 0);
  EXPECT_EQ(subscribes_all_.Count(), 0);
  // The change queued for subscription 1 goes with it.
  EXPECT_EQ(changes_all_.Count(), 0);
  EXPECT_NE(subscribes_.FindSubscribe(1), nullptr);
  // The emptied list goes on counting: ID 1 is not given out again.
  EXPECT_EQ(IntOf(SubscribeAll(a, "&ClientID=1&Kind=3")), 2);
}

TEST_F(NotifyAllCommandsTest, SubscribeAllWithoutClientRecordAnswersZero) {
  FakeConnection& stranger = Connect();
  EXPECT_EQ(IntOf(SubscribeAll(stranger, "&ClientID=1&Kind=3")), 0);
  EXPECT_EQ(subscribes_all_.Count(), 0);
  EXPECT_NE(log_.Text().find("> PARAMETERS(OUT): RES=0\r\n"), std::string::npos);
  // Publishing and polling need no record; ChangeAll touches only an existing one.
  ChangeAll(stranger, "&ClientID=1&Kind=3");
  EXPECT_EQ(IsChangeAll(stranger, 1), "");
  EXPECT_EQ(IntOf(SubscribeAll(Register(), "&ClientID=1&Kind=3")), 1);
}

}  // namespace
}  // namespace grevik
