// The soak's own statement of the lock rules decides which refusals and grants it calls wrong,
// so it must agree with the rules the clients rely on; and its list reading must survive
// escaped items.
#include "lock_model.h"

#include <gtest/gtest.h>

#include "support/param_text.h"

namespace grevik::soak {
namespace {

RecordLock Held(int32_t schema, int32_t ref1, int32_t ref2, std::string session = "") {
  RecordLock lock;
  lock.schema = schema;
  lock.ref1 = ref1;
  lock.ref2 = ref2;
  lock.session = std::move(session);
  return lock;
}

TEST(LockModelTest, RecordLockMatchesByTheRequestsSchema) {
  struct Case {
    RecordLock held;
    LockRequest request;
    bool matches;
  };
  const Case cases[] = {
      {Held(3, 5, 7), {0, 5, 7, ""}, true},         // schema 0 ignores the lock's schema
      {Held(0, 5, 0), {0, 5, 9, ""}, true},         // Ref2 0 holds the whole Ref1
      {Held(0, 5, 7), {0, 5, 0, ""}, false},        // a request for the whole Ref1 is not blocked
      {Held(4, 5, 9), {1, 5, 1, ""}, true},         // schemas 1 and 2 compare Ref1 only
      {Held(4, 6, 9), {2, 5, 9, ""}, false},        //
      {Held(3, 8, 2), {3, -1, 2, ""}, true},        // -1 stands for any Ref1 from schema 3 on
      {Held(4, 8, 2), {3, 8, 2, ""}, false},        // ... within the same schema
      {Held(0, 5, 7), {-1, 5, 7, ""}, false},       // negative schemas never match
      {Held(3, 5, 7, "B"), {3, 5, 7, "A"}, false},  // a session finds only its own locks
      {Held(3, 5, 7, "A"), {3, 5, 7, "A"}, true},
      {Held(3, 5, 7, "B"), {3, 5, 7, ""}, true},  // no session finds any
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordLockMatches(c.held, c.request), c.matches)
        << EntryLine(c.held) << " against schema " << c.request.schema << " refs " << c.request.ref1
        << "/" << c.request.ref2 << " session " << c.request.session;
  }
}

TEST(LockModelTest, IntervalLocksConflictOnTheSameObjectWhenTheirDaysMeet) {
  auto lock = [](int32_t schema, int32_t int2, double date1, double date2) {
    return IntervalLock{0, 0, schema, 10, int2, date1, date2};
  };
  EXPECT_TRUE(IntervalLocksConflict(lock(1, 3, 5, 8), lock(1, 3, 8, 9)));  // touching ends
  EXPECT_FALSE(IntervalLocksConflict(lock(1, 3, 5, 8), lock(1, 3, 8.5, 9)));
  EXPECT_TRUE(IntervalLocksConflict(lock(1, 0, 5, 8), lock(1, 3, 6, 7)));  // Int2 0: every Int2
  EXPECT_FALSE(IntervalLocksConflict(lock(1, 3, 5, 8), lock(1, 0, 6, 7)));
  EXPECT_FALSE(IntervalLocksConflict(lock(1, 3, 5, 8), lock(2, 3, 6, 7)));
}

TEST(LockModelTest, ListItemsComeBackWhateverTheyHold) {
  const std::string first = "&COMPNAME=A|B&LOGIN=x/y";
  const std::string second = "&COMPNAME=C";
  std::string text = AppendToList(AppendToList("", "LOCKS", first), "LOCKS", second);
  EXPECT_EQ(ListItemsOf(text, "LOCKS"), (std::vector<std::string>{first, second}));
  EXPECT_TRUE(ListItemsOf("", "LOCKS").empty());

  // A list stored with SetStr comes back from GetStr still split into escaped items.
  const std::string reply = SetStr("", "PARAMSTR", ListAppend(ListAppend("", first), second));
  EXPECT_EQ(SplitList(GetStr(reply, "PARAMSTR")), (std::vector<std::string>{first, second}));
}

TEST(LockModelTest, CompareLinesCountsRepeatedEntries) {
  const ListDiff diff = CompareLines({"a", "a", "b"}, {"c", "a"});
  EXPECT_EQ(diff.missing, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(diff.unexpected, (std::vector<std::string>{"c"}));
  EXPECT_TRUE(CompareLines({"b", "a"}, {"a", "b"}).Empty());
}

}  // namespace
}  // namespace grevik::soak
