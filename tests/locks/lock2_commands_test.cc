#include "locks/lock2_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locks/lock_env.h"
#include "locks/lock_text.h"
#include "registry/client_text.h"
#include "support/param_text.h"

namespace grevik {
namespace {

class Lock2CommandsTest : public LockCommandsEnv {
 protected:
  Replies Lock2(FakeConnection& connection, const std::string& keys) {
    return Call(commands_, &Lock2Commands::Lock2, connection, keys);
  }
  Replies Unlock2(FakeConnection& connection, const std::string& keys) {
    return Call(commands_, &Lock2Commands::Unlock2, connection, keys);
  }
  Replies UpdLock2(FakeConnection& connection, const std::string& keys) {
    return Call(commands_, &Lock2Commands::UpdLock2, connection, keys);
  }
  Replies Lock2List(FakeConnection& connection, const std::string& keys) {
    return Call(commands_, &Lock2Commands::Lock2List, connection, keys);
  }
  // A refusal: INT -id, then the lock text of the lock in the way.
  void ExpectRefusal(const Replies& replies, int32_t id, int32_t in_the_way) {
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(Int(replies[0]), -id);
    // The two texts are built at different moments, so the current time is taken out of both. The
    // lock in the way must still be in the table here.
    EXPECT_EQ(WithoutNow(Str(replies[1])), WithoutNow(LockText(*locks2_.FindByID(in_the_way))));
  }

  TLocks2 locks2_{env_.state};
  Lock2Commands commands_{clients_, locks2_};
};

// Names one object by schema, Int1 and Int2; the tests append the dates.
constexpr char kObject[] = "&Schema=1&Int1=10&Int2=3";

TEST_F(Lock2CommandsTest, OverlappingIntervalsOfAnObjectAreRefused) {
  FakeConnection& a = Register("A");
  FakeConnection& b = Register("B");
  const Replies granted = Lock2(a, std::string(kObject) + "&Date1=5&Date2=8&ParamStr=room 3");
  ASSERT_EQ(granted.size(), 1u);
  EXPECT_EQ(Int(granted[0]), 1);
  const TLock2Item& lock = *locks2_.FindByID(1);
  EXPECT_EQ(lock.Client, &Client(a));
  EXPECT_EQ(lock.ParamStr, "room 3");
  EXPECT_GT(lock.RegDate, 0);

  // Both ends belong to an interval: 5 to 8 and 8 to 9 share the 8 and so conflict.
  ExpectRefusal(Lock2(b, std::string(kObject) + "&Date1=8&Date2=9"), 1, 1);
  // The holder gets no exception for its own lock; 6 to 7 lies inside 5 to 8.
  ExpectRefusal(Lock2(a, std::string(kObject) + "&Date1=6&Date2=7"), 1, 1);
  // 8.5 lies behind the end at 8, so this is granted. The ID is 2 because the two refusals used up
  // none.
  EXPECT_EQ(Int(Lock2(b, std::string(kObject) + "&Date1=8.5&Date2=9").at(0)), 2);
  // The same numbers and dates under another schema are another object.
  EXPECT_EQ(Int(Lock2(b, "&Schema=2&Int1=10&Int2=3&Date1=5&Date2=8").at(0)), 3);
  EXPECT_EQ(locks2_.Count(), 3);
  EXPECT_NE(log_.Text().find("> PARAMETERS(IN): INT1=10; INT2=3; DATE1=8.5; DATE2=9; SCHEMA=1; "
                             "PARAMSTR=\r\n> PARAMETERS(OUT): REQUEST.ID=2\r\n"),
            std::string::npos)
      << log_.Text();
  // The refused request for 8 to 9 logs the ID of the lock in the way without the minus sign that
  // its reply carries.
  EXPECT_NE(log_.Text().find("DATE2=9; SCHEMA=1; PARAMSTR=\r\n> PARAMETERS(OUT): REQUEST.ID=1\r\n"),
            std::string::npos);
}

TEST_F(Lock2CommandsTest, ConnectionWithoutRecordGetsNoLock) {
  FakeConnection& stranger = Connect();
  FakeConnection& a = Register("A");
  // The interval is free, but there is no client record to hold the lock: no reply is sent and
  // nothing is stored.
  EXPECT_TRUE(Lock2(stranger, std::string(kObject) + "&Date1=5&Date2=8").empty());
  EXPECT_EQ(locks2_.Count(), 0);
  EXPECT_EQ(log_.Text().find("PARAMETERS(OUT)"), std::string::npos);

  Lock2(a, std::string(kObject) + "&Date1=5&Date2=8");
  // A conflict is answered even to a caller without a record; 1 to 5 touches 5 to 8 at 5.
  ExpectRefusal(Lock2(stranger, std::string(kObject) + "&Date1=1&Date2=5"), 1, 1);
}

TEST_F(Lock2CommandsTest, UnlockRemovesOnlyTheNamedLock) {
  FakeConnection& a = Register("A");
  Lock2(a, std::string(kObject) + "&Date1=5&Date2=8");
  Lock2(a, std::string(kObject) + "&Date1=9&Date2=10");
  // An unknown ID changes nothing, and the caller gets no reply in either case, so only the table
  // and the log tell the difference.
  EXPECT_TRUE(Unlock2(a, "&ItemID=7").empty());
  EXPECT_EQ(locks2_.Count(), 2);
  EXPECT_TRUE(Unlock2(a, "&ItemID=1").empty());
  EXPECT_EQ(locks2_.Count(), 1);
  EXPECT_EQ(locks2_.FindByID(1), nullptr);
  EXPECT_NE(log_.Text().find("> PARAMETERS(IN): REQUEST.ID=7\r\n"), std::string::npos);
}

TEST_F(Lock2CommandsTest, UpdLockMovesTheIntervalUnlessAnotherLockOverlaps) {
  FakeConnection& a = Register("A");
  FakeConnection& b = Register("B");
  Lock2(a, std::string(kObject) + "&Date1=5&Date2=8&ParamStr=p");
  Lock2(b, std::string(kObject) + "&Date1=20&Date2=30");
  // The reference is read again after the updates, so the item has to be changed in place and not
  // replaced.
  TLock2Item& lock = *locks2_.FindByID(1);
  const TDateTime reg_date = lock.RegDate;

  // Overlapping only itself.
  const Replies moved = UpdLock2(b, "&ItemID=1&Date1=6&Date2=10");
  // B may move the lock that A holds. The new interval 6 to 10 overlaps the old 5 to 8, which is
  // no obstacle because the lock is left out of its own conflict search.
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(Int(moved[0]), 1);
  EXPECT_EQ(lock.Date1, 6);
  EXPECT_EQ(lock.Date2, 10);
  EXPECT_EQ(lock.RegDate, reg_date);
  EXPECT_EQ(lock.ParamStr, "p");
  // Moving the interval leaves UpdDate unset, just as it keeps RegDate.
  EXPECT_EQ(lock.UpdDate, 0);

  // 9 to 20 touches lock 2 at 20. The reply carries the ID of the lock to be moved but the text of
  // the one in the way, and the interval stays at 6 to 10.
  ExpectRefusal(UpdLock2(b, "&ItemID=1&Date1=9&Date2=20"), 1, 2);
  EXPECT_EQ(lock.Date1, 6);
  EXPECT_EQ(lock.Date2, 10);
}

TEST_F(Lock2CommandsTest, UpdLockRepliesToUnknownAndNegativeItemsWithTheCallersRecord) {
  FakeConnection& a = Register("A");
  FakeConnection& stranger = Connect();
  Lock2(a, std::string(kObject) + "&Date1=5&Date2=8");
  Unlock2(a, "&ItemID=1");
  log_.Clear();
  struct Case {
    FakeConnection* caller;
    std::string keys;
    int32_t reply;
    bool logged;
  };
  const Case cases[] = {
      {&a, "&ItemID=1&Date1=1&Date2=2", -1, true},
      {&a, "&ItemID=-4", -4, false},
      {&stranger, "&ItemID=3", -3, true},
      {&stranger, "&ItemID=-4", -4, false},
  };
  for (const Case& c : cases) {
    const Replies replies = UpdLock2(*c.caller, c.keys);
    ASSERT_EQ(replies.size(), 2u) << c.keys;
    EXPECT_EQ(Int(replies[0]), c.reply) << c.keys;
    const std::string expected =
        c.caller == &a ? ClientRecordText(Client(a), *env_.state.access_lists.Read()) : "";
    EXPECT_EQ(Str(replies[1]), expected) << c.keys;
    EXPECT_EQ(HasKey(replies[1], "STR"), !expected.empty()) << c.keys;
  }
  EXPECT_EQ(log_.Text(), "> PARAMETERS(IN): REQUEST.ID=1\r\n> PARAMETERS(IN): REQUEST.ID=3\r\n");
}

TEST_F(Lock2CommandsTest, ListShowsASchemasIntervalLocksNewestFirst) {
  FakeConnection& a = Register("A");
  const Replies empty = Lock2List(a, "&SCHEMA=1");
  ASSERT_EQ(empty.size(), 1u);
  // A schema without locks still gets one reply, but without the STR key.
  EXPECT_FALSE(HasKey(empty[0], "STR"));

  Lock2(a, std::string(kObject) + "&Date1=5&Date2=8");
  Lock2(a, "&Schema=2&Int1=11&Date1=5&Date2=8");
  Lock2(a, "&Schema=1&Int1=12&Int2=0&Date1=5&Date2=8");
  const Replies listed = Lock2List(a, "&SCHEMA=1");
  ASSERT_EQ(listed.size(), 1u);
  const std::string text = Str(listed[0]);
  // Lock 2 belongs to schema 2 and is not counted. List positions start at 1, so position 1 is
  // lock 3 and position 2 is lock 1.
  EXPECT_EQ(ListCount(GetStr(text, "LOCKS")), 2);
  const std::string newest = ListItemOf(text, "LOCKS", 1);
  EXPECT_EQ(WithoutNow(newest), WithoutNow(IntervalLockListText(*locks2_.FindByID(3))));
  EXPECT_EQ(GetInt(newest, "REF1", 0), 12);
  EXPECT_EQ(GetInt(ListItemOf(text, "LOCKS", 2), "ROOMSSCHEDULE", 0), 3);
}

}  // namespace
}  // namespace grevik
