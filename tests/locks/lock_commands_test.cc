#include "locks/lock_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locks/lock_env.h"
#include "locks/lock_text.h"
#include "registry/client_text.h"
#include "support/param_text.h"

namespace grevik {
namespace {

class LockCommandsTest : public LockCommandsEnv {
 protected:
  Replies Lock(FakeConnection& connection, const std::string& keys) {
    return Call(commands_, &LockCommands::Lock, connection, keys);
  }
  Replies Unlock(FakeConnection& connection, const std::string& keys) {
    return Call(commands_, &LockCommands::Unlock, connection, keys);
  }
  Replies LockList(FakeConnection& connection, const std::string& keys) {
    return Call(commands_, &LockCommands::LockList, connection, keys);
  }
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (const auto& [id, lock] : locks_.items()) ids.push_back(id);
    return ids;
  }
  // A refusal: INT -id, then the holder's record-lock text.
  void ExpectRefusal(const Replies& replies, int32_t id, const FakeConnection& holder) {
    ASSERT_EQ(replies.size(), 2u);
    // The minus sign marks the refusal; the number is the ID of the lock in the way, which must
    // still be in locks_ for the comparison below.
    EXPECT_EQ(Int(replies[0]), -id);
    const std::string text = Str(replies[1]);
    EXPECT_EQ(WithoutNow(text), WithoutNow(RecordLockText(*locks_.FindByID(id))));
    EXPECT_EQ(GetInt(text, "CLIENTID", 0), Client(holder).ID);
  }

  int64_t counter_ = 1000;
  TLocks locks_{env_.state};
  LockCommands commands_{clients_, locks_, [this] { return counter_; }};
};

TEST_F(LockCommandsTest, GrantsAFreeRecordAndRefusesEveryoneAfterwards) {
  FakeConnection& a = Register("A");
  FakeConnection& b = Register("B");
  const Replies granted = Lock(a, "&Schema=0&GroupScheduleID=5&RoomScheduleID=7");
  ASSERT_EQ(granted.size(), 1u);
  // rfind with position 0 tests for a prefix, which leaves the value of TIME open. RID=3 comes
  // back from the stamp that Call appends to the request.
  EXPECT_EQ(granted[0].rfind("&INT=1&RID=3&TIME=", 0), 0u) << granted[0];
  const TLockItem& lock = *locks_.FindByID(1);
  EXPECT_EQ(lock.Client, &Client(a));
  EXPECT_GT(lock.RegDate, 0);
  // A first grant leaves UpdDate at 0, although UpdCounter starts equal to RegCounter.
  EXPECT_EQ(lock.UpdDate, 0);
  EXPECT_EQ(lock.RegCounter, 1000);
  EXPECT_EQ(lock.UpdCounter, 1000);

  // Without CanUpdate even the holder meets its own lock.
  for (FakeConnection* caller : {&b, &a}) {
    // The same record under the other key names: REF1 and REF2 stand for the two schedule IDs of
    // the grant, and a missing Schema reads as 0.
    const Replies replies = Lock(*caller, "&REF1=5&REF2=7");
    ExpectRefusal(replies, 1, a);
    EXPECT_EQ(GetInt(Str(replies[1]), "REF1", 0), 5);
    EXPECT_EQ(GetInt(Str(replies[1]), "REF2", 0), 7);
  }
  EXPECT_EQ(locks_.Count(), 1);
  EXPECT_NE(log_.Text().find("> PARAMETERS(IN): REF1=5; REF2=7; SCHEMA=0; ITEMID=0; "
                             "CanUpdate=False\r\n> PARAMETERS(OUT): REQUEST.ID=1\r\n"),
            std::string::npos)
      << log_.Text();
}

TEST_F(LockCommandsTest, ReadsKeysWithTheirFallbacks) {
  FakeConnection& a = Register("A");
  struct Case {
    std::string keys;
    int32_t ref1, ref2;
    std::string session;
    uint32_t life_time;
    bool auto_delete;
  };
  // GroupScheduleID wins over REF1, RoomScheduleID over REF2 and SessionID over Session_ID. A
  // value that is no number, such as x or an empty one, falls back to the second key. LifeTime=-1
  // becomes the endless life time, and AutoDelete=2 counts as true.
  const Case cases[] = {
      {"&GroupScheduleID=5&REF1=6&RoomScheduleID=7&REF2=8", 5, 7, "", 0, false},
      {"&REF1=6&REF2=8", 6, 8, "", 0, false},
      {"&GroupScheduleID=x&REF1=6&RoomScheduleID=&REF2=8", 6, 8, "", 0, false},
      {"&SessionID=S&Session_ID=T", 0, 0, "S", 0, false},
      {"&Session_ID=T&LifeTime=30&AutoDelete=2", 0, 0, "T", 30, true},
      {"&LifeTime=-1&AutoDelete=1", 0, 0, "", kEndlessLifeTime, true},
  };
  for (const Case& c : cases) {
    // One reply means a grant; a refusal would send two.
    ASSERT_EQ(Lock(a, c.keys).size(), 1u) << c.keys;
    const TLockItem& lock = *locks_.FindByID(locks_.LastID());
    EXPECT_EQ(lock.Ref1, c.ref1) << c.keys;
    EXPECT_EQ(lock.Ref2, c.ref2) << c.keys;
    EXPECT_EQ(lock.SessionID, c.session) << c.keys;
    EXPECT_EQ(lock.LifeTime, c.life_time) << c.keys;
    EXPECT_EQ(lock.AutoDelete, c.auto_delete) << c.keys;
    // Several cases lock the same record 0/0 in schema 0, so the lock must go before the next case
    // or that one would be refused.
    locks_.Remove(lock.ID);
  }
}

TEST_F(LockCommandsTest, CapRefusesWithTheCallersOwnRecord) {
  FakeConnection& a = Register("A");
  FakeConnection& b = Register("B");
  Lock(a, "&Schema=3&REF1=1&REF2=1");
  Lock(b, "&Schema=3&REF1=2&REF2=2");
  Lock(a, "&Schema=4&REF1=3&REF2=3");
  log_.Clear();
  const Replies refused = Lock(b, "&Schema=3&REF1=4&REF2=4&CanUpdate=1&maxcount=2");
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(Int(refused[0]), -1);
  EXPECT_EQ(Str(refused[1]), ClientRecordText(Client(b), *env_.state.access_lists.Read()));
  EXPECT_NE(log_.Text().find("> PARAMETERS(OUT): REQUEST.ID=NONE\r\n"), std::string::npos);
  EXPECT_EQ(locks_.Count(), 3);

  EXPECT_EQ(Int(Lock(b, "&Schema=3&REF1=4&REF2=4&CanUpdate=1&maxcount=3").at(0)), 4);
  // Without CanUpdate there is no cap.
  EXPECT_EQ(Int(Lock(b, "&Schema=3&REF1=5&REF2=5&maxcount=0").at(0)), 5);
}

TEST_F(LockCommandsTest, ConnectionWithoutRecordNeverGetsALock) {
  FakeConnection& stranger = Connect();
  FakeConnection& a = Register("A");
  EXPECT_TRUE(Lock(stranger, "&REF1=5&REF2=7").empty());
  // Even with maxcount=0 a caller without a record gets no reply at all, not the refusal of the
  // cap.
  EXPECT_TRUE(Lock(stranger, "&REF1=5&REF2=7&CanUpdate=1&maxcount=0").empty());
  EXPECT_EQ(locks_.Count(), 0);
  EXPECT_EQ(log_.Text().find("PARAMETERS(OUT)"), std::string::npos);

  Lock(a, "&REF1=5&REF2=7");
  // Moved on so that a wrongly accepted refresh would show as 2000 in UpdCounter.
  counter_ = 2000;
  ExpectRefusal(Lock(stranger, "&REF1=5&REF2=7"), 1, a);
  // The keys 8/9 in schema 3 are free, but ItemID=1 leads to A's lock, so the request is refused
  // and that lock keeps its keys.
  ExpectRefusal(Lock(stranger, "&Schema=3&REF1=8&REF2=9&CanUpdate=1&ItemID=1"), 1, a);
  EXPECT_EQ(locks_.FindByID(1)->Ref1, 5);
  EXPECT_EQ(locks_.FindByID(1)->UpdCounter, 1000);
}

TEST_F(LockCommandsTest, RefreshByItemIdRegistersAgainUnderTheNewKeys) {
  FakeConnection& a = Register("A");
  FakeConnection& b = Register("B");
  Lock(a, "&REF1=5&REF2=7&SessionID=S");
  TLockItem& lock = *locks_.FindByID(1);
  // Two small marker dates show which field the refresh writes: RegDate jumps to the present,
  // UpdDate keeps its 2.
  lock.RegDate = 1;
  lock.UpdDate = 2;
  counter_ = 5000;
  EXPECT_EQ(
      Int(Lock(a, "&CanUpdate=1&ItemID=1&Schema=3&REF1=8&REF2=9&LifeTime=30&AutoDelete=1").at(0)),
      1);
  EXPECT_GT(lock.RegDate, 2);
  EXPECT_EQ(lock.UpdDate, 2);
  // Refreshing by ItemID counts as a new registration, so both counters take 5000. A refresh by
  // keys moves only UpdCounter.
  EXPECT_EQ(lock.RegCounter, 5000);
  EXPECT_EQ(lock.UpdCounter, 5000);
  EXPECT_EQ(lock.Schema, 3);
  EXPECT_EQ(lock.LifeTime, 30u);
  EXPECT_TRUE(lock.AutoDelete);
  // The request names no session, and the old S is cleared rather than kept.
  EXPECT_EQ(lock.SessionID, "");
  // The lookup has to follow the change of keys: 5/7 must no longer find the lock, and the new
  // keys must. The -1 below matches any Ref1, here 8.
  EXPECT_EQ(locks_.FindByKeys(5, 7, 0, "S"), nullptr);
  EXPECT_EQ(locks_.FindByKeys(-1, 9, 3, ""), &lock);
  EXPECT_EQ(locks_.CountBySchema(-1, -1, 3), 1);

  // Another client's ItemID is refused.
  ExpectRefusal(Lock(b, "&CanUpdate=1&ItemID=1&Schema=3&REF1=8&REF2=9"), 1, a);
  EXPECT_EQ(lock.Client, &Client(a));
}

TEST_F(LockCommandsTest, RefreshByKeysStaysWithinTheSession) {
  FakeConnection& a = Register("A");
  FakeConnection& b = Register("B");
  // With CanUpdate and nothing to refresh, the request simply registers a new lock.
  EXPECT_EQ(Int(Lock(a, "&REF1=5&REF2=7&CanUpdate=1&SessionID=A").at(0)), 1);
  counter_ = 3000;
  EXPECT_EQ(Int(Lock(a, "&REF1=5&REF2=7&CanUpdate=1&SessionID=A").at(0)), 1);
  const TLockItem& lock = *locks_.FindByID(1);
  EXPECT_GT(lock.UpdDate, 0);
  EXPECT_EQ(lock.UpdCounter, 3000);
  EXPECT_EQ(lock.RegCounter, 1000);

  // With CanUpdate, locks of different sessions can stand side by side on the same record.
  EXPECT_EQ(Int(Lock(b, "&REF1=5&REF2=7&CanUpdate=1&SessionID=B").at(0)), 2);
  // B names A's session and so meets A's lock, which it may not refresh.
  ExpectRefusal(Lock(b, "&REF1=5&REF2=7&CanUpdate=1&SessionID=A"), 1, a);
  // Without CanUpdate the session does not separate: B meets lock 1 of session A although its own
  // lock 2 carries session B.
  ExpectRefusal(Lock(b, "&REF1=5&REF2=7&SessionID=B"), 1, a);
}

TEST_F(LockCommandsTest, UnlockTakesTheItemOrElseEveryMatchOfTheKeys) {
  FakeConnection& a = Register("A");
  FakeConnection& b = Register("B");
  Lock(a, "&CanUpdate=1&SessionID=A");  // 1: 0/0 schema 0
  Lock(b, "&Schema=3");                 // 2: 0/0 schema 3
  Lock(a, "&REF1=4&REF2=4");            // 3
  Lock(b, "&CanUpdate=1&SessionID=B");  // 4: 0/0 schema 0
  ASSERT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4}));
  // The steps work on one table in turn. ItemID=3 removes that lock alone, though A holds it. Once
  // 3 is gone the keys decide, and 0/0 with session B takes lock 4. Keys 4/4 then match nothing.
  // Without a session, 0/0 takes lock 1 of session A and, since schema 0 does not narrow the
  // search, also lock 2 of schema 3.
  const std::pair<std::string, std::vector<int32_t>> steps[] = {
      {"&ItemID=3", {1, 2, 4}},
      {"&ItemID=3&SessionID=B", {1, 2}},
      {"&ItemID=99&REF1=4&REF2=4", {1, 2}},
      {"&ItemID=99", {}},
  };
  for (const auto& [keys, left] : steps) {
    EXPECT_TRUE(Unlock(b, keys).empty()) << keys;
    EXPECT_EQ(Ids(), left) << keys;
  }
  EXPECT_NE(log_.Text().find("> PARAMETERS(IN): REQUEST.ID=99; REF1=4; REF2=4; SCHEMA=0\r\n"),
            std::string::npos);
}

TEST_F(LockCommandsTest, LockListShowsASchemasLocksNewestFirst) {
  FakeConnection& a = Register("A");
  FakeConnection& b = Register("B");
  const Replies empty = LockList(a, "&SCHEMA=3");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_FALSE(HasKey(empty[0], "STR"));

  Lock(a, "&Schema=3&REF1=1&REF2=1");
  Lock(a, "&Schema=4&REF1=2&REF2=2");
  Lock(b, "&Schema=3&REF1=3&REF2=3&LifeTime=-1&AutoDelete=1");
  const Replies listed = LockList(a, "&Schema=3");
  ASSERT_EQ(listed.size(), 1u);
  const std::string text = Str(listed[0]);
  EXPECT_EQ(ListCount(GetStr(text, "LOCKS")), 2);
  const std::string newest = ListItemOf(text, "LOCKS", 1);
  EXPECT_EQ(WithoutNow(newest), WithoutNow(RecordLockText(*locks_.FindByID(3))));
  // LifeTime is unsigned, so the -1 of the request is listed as 4294967295.
  EXPECT_EQ(GetStr(newest, "LifeTime"), "4294967295");
  EXPECT_EQ(GetInt(ListItemOf(text, "LOCKS", 2), "REF1", 0), 1);
}

// A long list is built after RegistryLock is released, from copies: the locks and their holder
// may go meanwhile, and the list still shows them as they were when it was asked for.
TEST_F(LockCommandsTest, LongLockListBuiltLaterShowsTheLocksAsTheyWere) {
  FakeConnection& a = Register("A|1");
  const std::string session = ParamEncode(std::string(6000, 'S') + "|&=#/\r");
  for (int ref1 = 1; ref1 <= 4; ++ref1) {
    Lock(a, "&Schema=7&REF1=" + std::to_string(ref1) + "&SessionID=" + session);
  }
  std::vector<std::string> expected;
  for (int32_t id = 4; id >= 1; --id)
    expected.push_back(WithoutNow(RecordLockText(*locks_.FindByID(id))));
  connections_.push_back(std::make_unique<LaterConnection>());
  auto& asker = static_cast<LaterConnection&>(*connections_.back());
  const std::string request = "&SCHEMA=7" + std::string(kStamp);
  RunRequest(env_.state, asker, "", request, [&](const Request& r) { commands_.LockList(r); });
  ASSERT_EQ(asker.later.size(), 1u);
  EXPECT_TRUE(asker.Sent().empty());
  Unlock(a, "&Schema=7&REF1=-1&REF2=-1");
  clients_.DisconnectClient(&a, false);
  ASSERT_EQ(locks_.Count(), 0);

  const std::string text = Str(OpenCommandLine(
      SealReply(asker.later[0].build(), asker.later[0].key), ReplyKeyText(request)));
  EXPECT_EQ(ListItemOf(text, "LOCKS", 5, "none"), "none");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(WithoutNow(ListItemOf(text, "LOCKS", i + 1)), expected[i]);
}

TEST_F(LockCommandsTest, AutoDeleteLocksExpireUnlessEndless) {
  FakeConnection& a = Register("A");
  Lock(a, "&REF1=1&AutoDelete=1&LifeTime=0");
  Lock(a, "&REF1=2&AutoDelete=1&LifeTime=-1");
  Lock(a, "&REF1=3&LifeTime=0");
  // The locks were stamped at counter 1000. At 1000 their age of 0 does not exceed a LifeTime of
  // 0; at 1001 it does.
  locks_.UpdateLocks(1000, 1000);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
  locks_.UpdateLocks(1001, 1000);
  // Lock 2 stays because its life is endless, lock 3 because it lacks AutoDelete.
  EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3}));
  // The expired lock has freed its record, and the new lock gets the next ID, not the old 1.
  EXPECT_EQ(Int(Lock(a, "&REF1=1").at(0)), 4);
}

}  // namespace
}  // namespace grevik
