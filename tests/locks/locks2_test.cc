/*
 * Checks a lock table in which a lock covers an object, given by Schema, Int1 and Int2, over a
 * period from Date1 to Date2. The fixture adds locks through AddLock and turns the pointer from
 * FindConflict into an ID, with 0 for no conflict. IDs run from 1 in the order of the Add calls,
 * so expected numbers name locks by that order. Small tables pin the rules first, then a generated
 * table is compared with a plain scan of items().
 */
#include "locks/locks2.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>

#include "protocol/fake_connection.h"
#include "protocol/server_state.h"

namespace grevik {
namespace {

// The fields stand in the order of FindConflict's parameters. An excluded of -1 leaves no lock
// out, as IDs start at 1.
struct Request {
  int32_t int1;
  int32_t int2;
  TDateTime date1;
  TDateTime date2;
  int32_t schema;
  int32_t excluded;
};

class Locks2Test : public ::testing::Test {
 protected:
  Locks2Test() { owner_.connection = &connection_; }

  // Takes the schema first, while Request holds it fifth. The returned reference is to the stored
  // lock and can be handed to Change.
  TLock2Item& Add(int32_t schema, int32_t int1, int32_t int2, TDateTime date1, TDateTime date2) {
    return locks2_.AddLock([&](TLock2Item& lock) {
      lock.Client = &owner_;
      lock.Schema = schema;
      lock.Int1 = int1;
      lock.Int2 = int2;
      lock.Date1 = date1;
      lock.Date2 = date2;
    });
  }
  int32_t Conflict(const Request& r) const {
    const TLock2Item* lock =
        locks2_.FindConflict(r.int1, r.int2, r.date1, r.date2, r.schema, r.excluded);
    return lock ? lock->ID : 0;
  }

  FakeConnection connection_;
  // Locks keep a raw pointer to the owner, so it is declared before the table and destroyed after
  // it.
  TClientItem owner_;
  ServerState state_;
  TLocks2 locks2_{state_};
  // Held on the test's thread, as the command thread holds it when it calls the tables.
  std::unique_lock<RegistryMutex> held_{state_.registry_lock};
};

TEST_F(Locks2Test, ClosedIntervalsOfTheSameObjectConflict) {
  Add(1, 10, 3, 5, 8);    // 1
  Add(1, 10, 0, 20, 30);  // 2: every Int2 of Int1 10
  Add(2, 10, 3, 5, 8);    // 3
  Add(1, 10, 3, 5, 8);    // 4: behind 1
  const std::pair<Request, int32_t> cases[] = {
      {{10, 3, 8, 9, 1, -1}, 1},    // touching end
      {{10, 3, 1, 5, 1, -1}, 1},    // touching start
      {{10, 3, 6, 7, 1, -1}, 1},    // inside
      {{10, 3, 4, 10, 1, -1}, 1},   // around
      {{10, 3, 8.5, 9, 1, -1}, 0},  // after
      {{10, 3, 5, 8, 1, 1}, 4},     // 1 excluded
      {{10, 4, 6, 7, 1, -1}, 0},    // other Int2
      {{10, 4, 25, 25, 1, -1}, 2},  // stored Int2 0
      {{10, 0, 6, 7, 1, -1}, 0},    // request Int2 0 meets only stored Int2 0
      {{10, 0, 20, 20, 1, -1}, 2}, {{10, 3, 5, 8, 2, -1}, 3},  // its own schema
      {{10, 3, 5, 8, 3, -1}, 0},   {{11, 3, 5, 8, 1, -1}, 0},
      {{10, 3, 9, 4, 1, -1}, 0},  // reversed interval, compared as given
  };
  for (const auto& [request, expected] : cases) {
    EXPECT_EQ(Conflict(request), expected)
        << request.int1 << "/" << request.int2 << " [" << request.date1 << ", " << request.date2
        << "] schema " << request.schema << " without " << request.excluded;
  }
}

TEST_F(Locks2Test, RemovalAndChangeKeepTheObjectIndex) {
  TLock2Item& moved = Add(1, 10, 3, 5, 8);
  Add(1, 10, 3, 5, 8);
  // Lock 1 leaves object 10 inside Change, so a search there must pass on to lock 2 while object
  // 11 answers 1.
  locks2_.Change(moved, [](TLock2Item& lock) { lock.Int1 = 11; });
  EXPECT_EQ(Conflict({10, 3, 5, 8, 1, -1}), 2);
  EXPECT_EQ(Conflict({11, 3, 5, 8, 1, -1}), 1);
  locks2_.RemoveByConnection(&connection_);
  EXPECT_EQ(locks2_.Count(), 0);
  EXPECT_EQ(Conflict({11, 3, 5, 8, 1, -1}), 0);
  // The counter goes on after the table was emptied: IDs 1 and 2 are not given out again.
  EXPECT_EQ(Add(1, 10, 3, 5, 8).ID, 3);
}

TEST_F(Locks2Test, LocksOfSchemaListsNewestFirst) {
  Add(1, 10, 3, 5, 8);
  Add(2, 10, 3, 5, 8);
  Add(1, 11, 3, 5, 8);
  std::vector<int32_t> ids;
  for (const TLock2Item* lock : locks2_.LocksOfSchema(1)) ids.push_back(lock->ID);
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 1}));
  EXPECT_TRUE(locks2_.LocksOfSchema(7).empty());
}

// Over crowded objects with touching, nested, inverted, endless and not-a-number periods, the
// index answers the first conflict in table order that a scan finds, also after moves.
TEST_F(Locks2Test, IndexAnswersWhatAScanInTableOrderAnswers) {
  const TDateTime inf = std::numeric_limits<TDateTime>::infinity();
  const TDateTime nan = std::numeric_limits<TDateTime>::quiet_NaN();
  // A comparison with NaN is false, so a period with a NaN end meets nothing, and NaN cannot be
  // put in order among the other dates. The doubled 2 makes touching ends more frequent.
  const TDateTime points[] = {-inf, -3, 0, 0.5, 1, 1.25, 2, 2, 3, 7.5, 1e300, inf, nan};
  constexpr int kPoints = sizeof points / sizeof points[0];
  uint32_t seed = 11;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 16) % below);
  };
  for (int n = 0; n < 400; ++n) {
    Add(next(2), next(2), next(3), points[next(kPoints)], points[next(kPoints)]);
  }
  for (int n = 0; n < 100; ++n) locks2_.Remove(1 + next(400));
  for (int n = 0; n < 100; ++n) {
    if (TLock2Item* lock = locks2_.FindByID(1 + next(400))) {
      locks2_.Change(*lock, [&](TLock2Item& item) {
        item.Date1 = points[next(kPoints)];
        item.Date2 = points[next(kPoints)];
      });
    }
  }
  // Uses no index: the first lock in table order that passes each test wins, and a stored Int2 of
  // 0 covers any requested Int2.
  auto scanned = [this](const Request& r) {
    for (const auto& [id, lock] : locks2_.items()) {
      if (id != r.excluded && lock->Schema == r.schema && lock->Int1 == r.int1 &&
          (lock->Int2 == r.int2 || lock->Int2 == 0) && lock->Date1 <= r.date2 &&
          lock->Date2 >= r.date1) {
        return id;
      }
    }
    return 0;
  };
  // One request in three leaves out a random ID, which may belong to a removed lock.
  for (int n = 0; n < 3000; ++n) {
    const Request r{next(2),
                    next(3),
                    points[next(kPoints)],
                    points[next(kPoints)],
                    next(2),
                    n % 3 ? -1 : 1 + next(400)};
    EXPECT_EQ(Conflict(r), scanned(r)) << r.int1 << "/" << r.int2 << "/" << r.date1 << "/"
                                       << r.date2 << "/" << r.schema << "/" << r.excluded;
  }
}

}  // namespace
}  // namespace grevik
