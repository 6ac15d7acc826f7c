/*
 * Checks the lock table TLocks, whose searches take Ref1, Ref2, a schema and a session, and its
 * cleanup together with TLocks2 when a client disconnects. The fixture's Add stores a lock and
 * Found gives the ID that a search answers, or 0, with IDs counted from 1 in the order of adding.
 * Small tables fix the rules for searching, counting, removing, changing and expiry. ScannedFirst
 * restates the search rules without an index, and a generated table is searched both ways.
 */
#include "locks/locks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "locks/locks2.h"
#include "protocol/fake_connection.h"
#include "protocol/server_state.h"
#include "registry/registry_env.h"

namespace grevik {
namespace {

// A ref of -1 means any in CountBySchema and in searches with schema 3 or above; in searches with
// a lower schema it is no wildcard.
struct Keys {
  int32_t ref1;
  int32_t ref2;
  int32_t schema;
};

class LocksTest : public ::testing::Test {
 protected:
  LocksTest() {
    owner_a_.ID = 1;
    owner_a_.connection = &connection_a_;
    owner_b_.ID = 2;
    owner_b_.connection = &connection_b_;
  }

  TLockItem& Add(Keys keys, const std::string& session = "", TClientItem* owner = nullptr) {
    return locks_.AddLock([&](TLockItem& lock) {
      lock.Client = owner ? owner : &owner_a_;
      lock.Ref1 = keys.ref1;
      lock.Ref2 = keys.ref2;
      lock.Schema = keys.schema;
      lock.SessionID = session;
    });
  }
  int32_t Found(Keys keys, const std::string& session = "") const {
    const TLockItem* lock = locks_.FindByKeys(keys.ref1, keys.ref2, keys.schema, session);
    return lock ? lock->ID : 0;
  }
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (const auto& [id, lock] : locks_.items()) ids.push_back(id);
    return ids;
  }

  FakeConnection connection_a_;
  FakeConnection connection_b_;
  TClientItem owner_a_;
  TClientItem owner_b_;
  ServerState state_;
  TLocks locks_{state_};
  // Held on the test's thread, as the command thread holds it when it calls the tables.
  std::unique_lock<RegistryMutex> held_{state_.registry_lock};
};

// The requested schema picks the rule. Schema 0 compares Ref1 and takes a stored Ref2 that is
// equal or 0; 1 and 2 compare Ref1 alone; 3 and above also compare the stored schema and read -1
// as any; a negative schema finds nothing.
TEST_F(LocksTest, FindByKeysFollowsTheRequestSchema) {
  Add({5, 7, 0});    // 1
  Add({6, 0, 0});    // 2: covers every Ref2 of Ref1 6 under schema 0
  Add({8, 9, 3});    // 3
  Add({10, 9, 3});   // 4
  Add({8, 9, 4});    // 5
  Add({11, 2, 1});   // 6
  Add({12, 13, 3});  // 7
  const std::pair<Keys, int32_t> cases[] = {
      {{5, 7, 0}, 1},  {{5, 8, 0}, 0},   {{5, 0, 0}, 0},   {{6, 3, 0}, 2},   {{6, 0, 0}, 2},
      {{8, 9, 0}, 3},  {{5, 99, 1}, 1},  {{11, 0, 2}, 6},  {{8, 9, 2}, 3},   {{8, 9, 3}, 3},
      {{-1, 9, 3}, 3}, {{10, -1, 3}, 4}, {{-1, -1, 3}, 3}, {{-1, -1, 4}, 5}, {{8, 9, 4}, 5},
      {{-1, 9, 5}, 0}, {{8, 1, 3}, 0},   {{12, 13, 3}, 7}, {{5, 7, -1}, 0},  {{-1, -1, -3}, 0},
  };
  // {8, 9, 0} finds lock 3 although that is stored under schema 3, since schema 0 does not compare
  // it. {5, 0, 0} finds nothing: 0 covers as a stored Ref2, not as a requested one.
  for (const auto& [keys, expected] : cases) {
    EXPECT_EQ(Found(keys), expected) << keys.ref1 << "/" << keys.ref2 << "/" << keys.schema;
  }
}

// Schema 0 is an ordinary value here, unlike in FindByKeys: {-1, -1, 0} counts lock 5 alone. {12,
// 9, 3} gives 0, as both refs must fit the same lock.
TEST_F(LocksTest, CountBySchemaComparesTheSchemaAndTakesMinusOneForAny) {
  Add({8, 9, 3});
  Add({10, 9, 3});
  Add({12, 13, 3});
  Add({8, 9, 4});
  Add({8, 9, 0});
  const std::pair<Keys, int> cases[] = {
      {{-1, -1, 3}, 3}, {{8, -1, 3}, 1},  {{-1, 9, 3}, 2},  {{12, 13, 3}, 1},
      {{12, 9, 3}, 0},  {{-1, -1, 0}, 1}, {{-1, -1, 9}, 0},
  };
  for (const auto& [keys, expected] : cases) {
    EXPECT_EQ(locks_.CountBySchema(keys.ref1, keys.ref2, keys.schema), expected)
        << keys.ref1 << "/" << keys.ref2 << "/" << keys.schema;
  }
}

TEST_F(LocksTest, EmptySessionPrefersLocksWithoutSessionThenTakesAny) {
  Add({5, 7, 0}, "B");  // 1
  Add({5, 7, 0}, "");   // 2
  Add({5, 7, 0}, "A");  // 3
  EXPECT_EQ(Found({5, 7, 0}, ""), 2);
  EXPECT_EQ(Found({5, 7, 0}, "A"), 3);
  EXPECT_EQ(Found({5, 7, 0}, "B"), 1);
  EXPECT_EQ(Found({5, 7, 0}, "a"), 0);  // case counts
  EXPECT_EQ(Found({5, 7, 0}, "C"), 0);
  // With no sessionless lock left, the empty session falls back to the oldest of the others, so
  // lock 1 comes before lock 3.
  locks_.Remove(2);
  EXPECT_EQ(Found({5, 7, 0}, ""), 1);
}

// Age decides, not exactness: covering lock 1 comes before exact lock 2, and within session S lock
// 3 comes before lock 4.
TEST_F(LocksTest, SchemaZeroAnswersTheOldestOfExactAndCoveringLocks) {
  Add({5, 0, 0});       // 1 covers Ref2 7
  Add({5, 7, 0});       // 2
  Add({5, 0, 0}, "S");  // 3
  Add({5, 7, 0}, "S");  // 4
  EXPECT_EQ(Found({5, 7, 0}), 1);
  EXPECT_EQ(Found({5, 7, 0}, "S"), 3);
  locks_.Remove(1);
  EXPECT_EQ(Found({5, 7, 0}), 2);
  locks_.Remove(2);
  EXPECT_EQ(Found({5, 7, 0}), 3);
}

TEST_F(LocksTest, RemoveByKeysTakesEveryMatchOfTheSessionRule) {
  Add({0, 0, 0}, "A");  // 1
  Add({0, 0, 3}, "");   // 2: schema 0 rules do not compare the schema
  Add({0, 5, 0}, "A");  // 3: Ref2 5 is not covered by a request Ref2 0
  Add({0, 0, 1}, "B");  // 4
  EXPECT_EQ(locks_.RemoveByKeys(0, 0, 0, "A"), 1);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3, 4}));
  // An empty session removes matches of any session in one call: lock 2, which has none, and lock
  // 4 of session B. A named session, as above, takes its own locks only.
  EXPECT_EQ(locks_.RemoveByKeys(0, 0, 0, ""), 2);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{3}));
  EXPECT_EQ(Found({0, 0, 0}), 0);
}

// What a scan of the table in table order answers, as the protocol defines the search.
int32_t ScannedFirst(const TLocks& locks, Keys keys, const std::string& session) {
  auto matches = [&](const TLockItem& lock) {
    if (keys.schema == 0)
      return lock.Ref1 == keys.ref1 && (lock.Ref2 == keys.ref2 || lock.Ref2 == 0);
    if (keys.schema == 1 || keys.schema == 2) return lock.Ref1 == keys.ref1;
    return keys.schema >= 3 && lock.Schema == keys.schema &&
           (lock.Ref1 == keys.ref1 || keys.ref1 == -1) &&
           (lock.Ref2 == keys.ref2 || keys.ref2 == -1);
  };
  for (const auto& [id, lock] : locks.items()) {
    if (matches(*lock) && lock->SessionID == session) return id;
  }
  // A named session must match exactly; only an empty one gets the second pass, which ignores
  // sessions.
  if (!session.empty()) return 0;
  for (const auto& [id, lock] : locks.items()) {
    if (matches(*lock)) return id;
  }
  return 0;
}

// Over a table of locks crowded on few keys, schemas and sessions, the indexes answer every
// search, count and list as a scan in table order does, also after removals and refreshes.
TEST_F(LocksTest, IndexesAnswerWhatAScanInTableOrderAnswers) {
  const std::string sessions[] = {"", "A", "B"};
  uint32_t seed = 7;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 16) % below);
  };
  // The 300 locks share 96 combinations of keys, so many searches have several candidates and the
  // order among them matters.
  for (int n = 0; n < 300; ++n) {
    Add({next(4), next(4), next(6)}, sessions[next(3)], n % 2 ? &owner_a_ : &owner_b_);
  }
  for (int n = 0; n < 100; ++n) locks_.Remove(1 + next(300));
  // A changed lock gets a new Ref2 and session but keeps its ID, so the indexes must put it back
  // at its old place in table order, ahead of newer locks.
  for (int n = 0; n < 50; ++n) {
    if (TLockItem* lock = locks_.FindByID(1 + next(300))) {
      locks_.Change(*lock, [&](TLockItem& item) {
        item.Ref2 = next(4);
        item.SessionID = sessions[next(3)];
      });
    }
  }
  // Stored refs run from 0 to 3 and schemas from 0 to 5. The loops go one step beyond on both
  // sides, which brings in the wildcard -1 and values that no lock has.
  for (int32_t schema = -1; schema <= 6; ++schema) {
    for (int32_t ref1 = -1; ref1 <= 4; ++ref1) {
      for (int32_t ref2 = -1; ref2 <= 4; ++ref2) {
        const Keys keys{ref1, ref2, schema};
        for (const std::string& session : sessions) {
          EXPECT_EQ(Found(keys, session), ScannedFirst(locks_, keys, session))
              << ref1 << "/" << ref2 << "/" << schema << "/" << session;
        }
        int count = 0;
        for (const auto& [id, lock] : locks_.items()) {
          count += lock->Schema == schema && (lock->Ref1 == ref1 || ref1 == -1) &&
                   (lock->Ref2 == ref2 || ref2 == -1);
        }
        EXPECT_EQ(locks_.CountBySchema(ref1, ref2, schema), count);
      }
    }
    std::vector<int32_t> listed;
    for (const TLockItem* lock : locks_.LocksOfSchema(schema)) listed.push_back(lock->ID);
    std::vector<int32_t> scanned;
    for (auto it = locks_.items().rbegin(); it != locks_.items().rend(); ++it) {
      if (it->second->Schema == schema) scanned.push_back(it->first);
    }
    EXPECT_EQ(listed, scanned);
  }
}

TEST_F(LocksTest, IdsGrowAndAreNeverReused) {
  EXPECT_EQ(locks_.LastID(), 0);
  Add({1, 1, 0});
  Add({2, 2, 0});
  EXPECT_TRUE(locks_.Remove(2));
  EXPECT_FALSE(locks_.Remove(2));
  // ID 2 is free again but the next lock gets 3: IDs come from a counter, not from gaps in the
  // table.
  EXPECT_EQ(Add({3, 3, 0}).ID, 3);
  EXPECT_EQ(locks_.LastID(), 3);
  EXPECT_EQ(locks_.FindByID(2), nullptr);
  EXPECT_EQ(locks_.FindByID(3)->Ref1, 3);

  TLocks2 locks2{state_};
  EXPECT_EQ(locks2.AddLock([&](TLock2Item& lock) { lock.Client = &owner_a_; }).ID, 1);
  EXPECT_EQ(locks2.LastID(), 1);
}

TEST_F(LocksTest, ChangeReindexesKeysOwnerAndExpiry) {
  TLockItem& lock = Add({5, 7, 0});
  Add({6, 6, 0}, "", &owner_b_);
  locks_.Change(lock, [&](TLockItem& item) {
    item.Ref1 = 8;
    item.Ref2 = 9;
    item.Schema = 3;
    item.Client = &owner_b_;
    item.AutoDelete = true;
  });
  // The lock must leave its old place and enter its new one for each way of searching, so exact,
  // Ref1-only and wildcard searches are all tried.
  EXPECT_EQ(Found({5, 7, 0}), 0);
  EXPECT_EQ(Found({5, 1, 1}), 0);
  EXPECT_EQ(Found({8, 9, 3}), 1);
  EXPECT_EQ(Found({-1, 9, 3}), 1);
  EXPECT_EQ(Found({8, 5, 1}), 1);
  EXPECT_EQ(locks_.CountBySchema(-1, -1, 0), 1);
  EXPECT_EQ(locks_.CountBySchema(-1, -1, 3), 1);

  // Lock 1 now belongs to owner_b_, so removing the locks of connection_a_ takes none.
  locks_.RemoveByConnection(&connection_a_);
  EXPECT_EQ(locks_.Count(), 2);
  locks_.UpdateLocks(1, 1);  // now AutoDelete with LifeTime 0
  EXPECT_EQ(Ids(), (std::vector<int32_t>{2}));
  EXPECT_EQ(Found({8, 9, 3}), 0);
  EXPECT_EQ(Found({-1, -1, 3}), 0);
  EXPECT_EQ(locks_.CountBySchema(-1, -1, 3), 0);
  EXPECT_TRUE(locks_.LocksOfSchema(3).empty());
}

TEST_F(LocksTest, UpdateLocksRemovesAutoDeleteLocksIdleLongerThanLifeTime) {
  struct Case {
    bool auto_delete;
    uint32_t life_time;
    int64_t reg_counter;
    int64_t upd_counter;
  };
  // Counter readings at 1000 ticks per second.
  const Case locks[] = {
      {true, 0, 1000, 1000},           // 1
      {true, kEndlessLifeTime, 0, 0},  // 2
      {false, 0, 0, 0},                // 3
      {true, 5, 1000, 4000},           // 4: refreshed at 4000
      {true, 5, 4000, 1000},           // 5: registered again at 4000
  };
  for (const Case& c : locks) {
    locks_.AddLock([&](TLockItem& lock) {
      lock.Client = &owner_a_;
      lock.AutoDelete = c.auto_delete;
      lock.LifeTime = c.life_time;
      lock.RegCounter = c.reg_counter;
      lock.UpdCounter = c.upd_counter;
    });
  }
  // A lock goes once the time since the later of its two counters exceeds LifeTime times the tick
  // rate. Locks 4 and 5 count from 4000 and may idle 5 * 1000 ticks, so they stay at 9000 and go
  // at 9001.
  const std::pair<int64_t, std::vector<int32_t>> sweeps[] = {
      {1000, {1, 2, 3, 4, 5}}, {1001, {2, 3, 4, 5}},       {9000, {2, 3, 4, 5}},
      {9001, {2, 3}},          {int64_t{1} << 60, {2, 3}},
  };
  // The sweeps act on one table with a rising counter, so each expected list builds on the one
  // before.
  for (const auto& [counter, left] : sweeps) {
    locks_.UpdateLocks(counter, 1000);
    EXPECT_EQ(Ids(), left) << counter;
  }
}

TEST_F(LocksTest, LocksOfSchemaListsNewestFirst) {
  Add({1, 1, 3});
  Add({2, 2, 4});
  Add({3, 3, 3});
  std::vector<int32_t> ids;
  for (const TLockItem* lock : locks_.LocksOfSchema(3)) ids.push_back(lock->ID);
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 1}));
}

TEST(LockCleanupTest, DisconnectFreesTheClientsLocksOfBothTables) {
  RegistryEnv env;
  NullOperatorView view;
  FakeConnection leaving;
  FakeConnection staying;
  TClients clients(env.state, view);
  TLocks locks(env.state);
  TLocks2 locks2(env.state);
  RemoveLocksOnDisconnect(clients, locks);
  RemoveLocksOnDisconnect(clients, locks2);
  // The first record's address is taken before the second Add and used after it, so records must
  // not move when the registry grows.
  TClientItem* owners[] = {&clients.Add(&leaving), &clients.Add(&staying)};
  for (int i = 0; i < 6; ++i) {
    TClientItem* owner = owners[i % 2];
    locks.AddLock([&](TLockItem& lock) {
      lock.Client = owner;
      lock.Ref1 = i;
    });
    locks2.AddLock([&](TLock2Item& lock) {
      lock.Client = owner;
      lock.Int1 = i;
    });
  }
  clients.DisconnectClient(&leaving, true);
  EXPECT_EQ(locks.Count(), 3);
  EXPECT_EQ(locks2.Count(), 3);
  for (const auto& [id, lock] : locks.items()) EXPECT_EQ(lock->Client->connection, &staying);
  for (const auto& [id, lock] : locks2.items()) EXPECT_EQ(lock->Client->connection, &staying);
  // Schema 1 compares Ref1 alone. Ref1 0 was held by the leaving client and Ref1 1 by the staying
  // one, so the searches, too, must have lost the right locks.
  EXPECT_EQ(locks.FindByKeys(0, 0, 1, ""), nullptr);
  EXPECT_NE(locks.FindByKeys(1, 0, 1, ""), nullptr);
}

}  // namespace
}  // namespace grevik
