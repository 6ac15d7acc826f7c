/*
 * Checks targeted notifications: who receives a published change, how a poll reports it and what
 * ends a subscription. Publishing matches the change against the stored subscriptions and queues
 * it for each match; a poll empties one queue into a comma-separated STR. A subscription must
 * exist before the change is published, since earlier changes are not kept for it. Some cases also
 * look straight into the table, the queues and the client's LastTime, which the replies do not
 * show.
 */
#include "notify/notify_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "notify/notify_env.h"
#include "support/param_text.h"

namespace grevik {
namespace {

// The request pair that carries a parameter text.
std::string ParamStr(const std::string& text) {
  // Encoding keeps the & and = of the text from being read as pairs of the request itself, as &X=1
  // otherwise would.
  return "&ParamStr=" + ParamEncode(text);
}

class NotifyCommandsTest : public NotifyEnv {
 protected:
  Replies Subscribe(FakeConnection& connection, const std::string& keys) {
    return Call(commands_, &NotifyCommands::Subscribe, connection, keys);
  }
  Replies Unsubscribe(FakeConnection& connection, const std::string& keys) {
    return Call(commands_, &NotifyCommands::Unsubscribe, connection, keys);
  }
  Replies Change(FakeConnection& connection, const std::string& keys) {
    return Call(commands_, &NotifyCommands::Change, connection, keys);
  }
  std::string IsChange(FakeConnection& connection, int32_t subscribe_id) {
    // A poll that finds nothing still sends one reply, without STR, and gives an empty string
    // here; "(none)" would mean that no single reply came.
    return StrOf(Call(commands_, &NotifyCommands::IsChange, connection,
                      "&SubscribeID=" + std::to_string(subscribe_id)));
  }
};

TEST_F(NotifyCommandsTest, DeliversOnceToTheSubscriberAndTracesEveryCommand) {
  FakeConnection& a = Register();
  FakeConnection& b = Register();
  const Replies subscribed = Subscribe(a, "&ClientID=1&Kind=5" + ParamStr("&X=1"));
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(subscribed[0].rfind("&INT=1&RID=3&TIME=", 0), 0u) << subscribed[0];
  EXPECT_TRUE(
      Change(b, "&ClientID=2&Kind=5&ResID=7&ClaimID=44" + ParamStr("&DATE0=20240310")).empty());
  const Replies polled = Call(commands_, &NotifyCommands::IsChange, a, "&SubscribeID=1");
  ASSERT_EQ(polled.size(), 1u);
  // The request's pairs come back around STR.
  EXPECT_EQ(polled[0].rfind("&SubscribeID=1&RID=3&TIME=", 0), 0u) << polled[0];
  EXPECT_EQ(StrOf(polled), "44");
  // A second poll finds nothing: the reply carries only RID and TIME.
  const Replies again = Call(commands_, &NotifyCommands::IsChange, a, "&SubscribeID=1");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].rfind("&RID=3&TIME=", 0), 0u) << again[0];
  EXPECT_FALSE(HasKey(again[0], "STR"));
  EXPECT_TRUE(Unsubscribe(a, "&SubsribeID=1").empty());

  // The last three lines are two polls and the unsubscribe, which log alike. Unlike the broadcast
  // poll, this one logs no result, and the publish line shows ResID and ClaimID under other names.
  EXPECT_EQ(log_.Text(),
            "> PARAMETERS(IN): CLIENT.ID= 1; KIND= 5; PARAMSTR= &X=1\r\n"
            "> PARAMETERS(OUT): SUBSCRIBE.ID= 1\r\n"
            "> PARAMETERS(IN): CLIENT.ID= 2; GROUP_SCHEDULE.ID= 7; ROOM_SCHEDULE.ID= 44; "
            "PARAMSTR= &DATE0=20240310\r\n"
            "> PARAMETERS(IN): SUBSCRIBE.ID= 1\r\n"
            "> PARAMETERS(IN): SUBSCRIBE.ID= 1\r\n"
            "> PARAMETERS(IN): SUBSCRIBE.ID= 1\r\n");
}

// One subscription per case (client 1 or 2 as its request says, from connection a), one
// change published from connection b: delivered or not.
TEST_F(NotifyCommandsTest, DeliveryFollowsKindPublisherAndPeriod) {
  struct Case {
    const char* name;
    // Becomes the request's ClientID. The change always names client 2, so 2 makes it the
    // publisher's own, although the subscription comes from connection a.
    int32_t subscriber;
    std::string subscribe_param;
    // Added to the subscription's kind to get the change's kind. 100 is beyond the 15 cases, so it
    // hits no other case's kind.
    int32_t kind_offset;
    std::string change_param;
    bool delivered;
  };
  // Both ends belong to the period: a change from the 20th to the 25th shares one day with it, one
  // from the 21st shares none. A missing or unreadable date leaves that side open, so 2024x325 to
  // 20240330 reaches back over the whole period.
  const std::string march_10_to_20 = "&DATE0=20240310&DATE1=20240320";
  const Case cases[] = {
      {"another client's", 1, "", 0, "", true},
      {"another kind", 1, "", 100, "", false},
      {"the publisher's own", 2, "", 0, "", false},
      {"own with IsOutsider", 2, "", 0, "&IsOutsider=1", true},
      {"own with IsOutsider 0", 2, "", 0, "&IsOutsider=0", false},
      {"another's with IsOutsider", 1, "", 0, "&IsOutsider=1", true},
      {"last day shared", 1, march_10_to_20, 0, "&DATE0=20240320&DATE1=20240325", true},
      {"day after", 1, march_10_to_20, 0, "&DATE0=20240321&DATE1=20240325", false},
      {"first day shared", 1, march_10_to_20, 0, "&DATE0=20240301&DATE1=20240310", true},
      {"day before", 1, march_10_to_20, 0, "&DATE0=20240301&DATE1=20240309", false},
      {"change without dates", 1, march_10_to_20, 0, "", true},
      {"change open at its end", 1, march_10_to_20, 0, "&DATE0=20240321", false},
      {"subscription open at its start", 1, "&DATE1=20240320", 0, "&DATE1=19000105", true},
      {"unreadable start is open", 1, march_10_to_20, 0, "&DATE0=2024x325&DATE1=20240330", true},
      {"unreadable end is open", 1, march_10_to_20, 0, "&DATE0=20240315&DATE1=2024", true},
  };
  FakeConnection& a = Register();
  FakeConnection& b = Register();
  int32_t kind = 0;
  for (const Case& c : cases) {
    // A fresh kind per case keeps the subscriptions of earlier cases, which are not removed, from
    // matching this change.
    ++kind;
    const int32_t id = IntOf(Subscribe(a, "&ClientID=" + std::to_string(c.subscriber) + "&Kind=" +
                                              std::to_string(kind) + ParamStr(c.subscribe_param)));
    Change(b, "&ClientID=2&ClaimID=7&Kind=" + std::to_string(kind + c.kind_offset) +
                  ParamStr(c.change_param));
    EXPECT_EQ(IsChange(a, id), c.delivered ? "7" : "") << c.name;
  }
}

TEST_F(NotifyCommandsTest, PollAnswersNewestFirstWithoutMerging) {
  FakeConnection& a = Register();
  FakeConnection& b = Register();
  Change(b, "&ClientID=2&Kind=5&ClaimID=2");
  Subscribe(a, "&ClientID=1&Kind=5");  // 1: too late for the change before
  Subscribe(a, "&ClientID=1&Kind=5");  // 2
  // Four changes for two subscriptions make eight queue entries, numbered 1 to 8. The earlier
  // change with ClaimID 2 met no subscription and took no number.
  for (int claim : {3, 4, 4, 5}) Change(b, "&ClientID=2&Kind=5&ClaimID=" + std::to_string(claim));
  // One change fans out in table order, so subscription 1 gets the odd change IDs.
  EXPECT_EQ(changes_.QueueOf(1).begin()->first, 1);
  EXPECT_EQ(changes_.QueueOf(2).begin()->first, 2);
  // Both changes with ClaimID 4 are listed; the poll drops no duplicates.
  EXPECT_EQ(IsChange(a, 1), "5,4,4,3");
  EXPECT_EQ(IsChange(a, 2), "5,4,4,3");
  EXPECT_EQ(IsChange(a, 0), "");
  EXPECT_EQ(IsChange(a, 99), "");
}

TEST_F(NotifyCommandsTest, UnsubscribeDropsTheQueueAndOnlyTheNamedSubscription) {
  FakeConnection& a = Register();
  FakeConnection& b = Register();
  Subscribe(a, "&ClientID=1&Kind=5");  // 1
  Subscribe(a, "&ClientID=1&Kind=5");  // 2
  Change(b, "&ClientID=2&Kind=5&ClaimID=9");
  // The key is spelled as the clients send it; the usual spelling names nothing here.
  Unsubscribe(a, "&SubscribeID=1");
  EXPECT_NE(subscribes_.FindSubscribe(1), nullptr);
  Unsubscribe(a, "&SubsribeID=1");
  EXPECT_EQ(subscribes_.FindSubscribe(1), nullptr);
  // The change with ClaimID 9 was queued for both subscriptions; removing 1 discards its entry and
  // leaves the other's.
  EXPECT_EQ(IsChange(a, 1), "");
  EXPECT_EQ(IsChange(a, 2), "9");
  // Identifiers are never handed out again.
  EXPECT_EQ(IntOf(Subscribe(a, "&ClientID=1&Kind=5")), 3);
}

TEST_F(NotifyCommandsTest, OnlyChangeAndASuccessfulUnsubscribeTouchTheCaller) {
  FakeConnection& a = Register();
  // A reference, so each check below reads the record's current value.
  const double& last_time = Client(a).LastTime;
  Subscribe(a, "&ClientID=1&Kind=5");
  IsChange(a, 1);
  Unsubscribe(a, "&SubsribeID=7");
  EXPECT_EQ(last_time, 0);
  Unsubscribe(a, "&SubsribeID=1");
  EXPECT_GT(last_time, 0);
  // Back to 0, so that the next check can be met only by Change and not by the Unsubscribe before
  // it.
  Client(a).LastTime = 0;
  // Kind 6 has no subscriber; publishing updates LastTime even so.
  Change(a, "&ClientID=1&Kind=6");
  EXPECT_GT(last_time, 0);
  // A connection without a record may publish; nobody is touched.
  Change(Connect(), "&ClientID=1&Kind=6");
}

TEST_F(NotifyCommandsTest, SubscribeWithoutClientRecordAnswersZeroAndStoresNothing) {
  FakeConnection& stranger = Connect();
  EXPECT_EQ(IntOf(Subscribe(stranger, "&ClientID=1&Kind=5")), 0);
  EXPECT_EQ(subscribes_.Count(), 0);
  EXPECT_NE(log_.Text().find("> PARAMETERS(OUT): SUBSCRIBE.ID= 0\r\n"), std::string::npos);
  // The counter did not move, and the broadcast list counts on its own.
  FakeConnection& a = Register();
  EXPECT_EQ(IntOf(Subscribe(a, "&ClientID=1&Kind=5")), 1);
  EXPECT_EQ(IntOf(Call(all_commands_, &NotifyAllCommands::SubscribeAll, a, "&ClientID=1")), 1);
}

}  // namespace
}  // namespace grevik
