#include "server/output_budget.h"

#include <gtest/gtest.h>

namespace grevik {
namespace {

// Output that yields (the HTTP bodies) is counted only while it fits, and never sets off the
// trimming of the connections.
TEST(OutputBudgetTest, TryAddCountsOnlyWhatFitsAndNeverTellsTheOwner) {
  int told = 0;
  OutputBudget budget(100, [&] { ++told; });
  budget.Add(60);
  EXPECT_TRUE(budget.TryAdd(40));
  EXPECT_FALSE(budget.TryAdd(1));
  EXPECT_EQ(budget.Total(), 100);
  budget.Remove(40);
  EXPECT_FALSE(budget.TryAdd(41));
  EXPECT_EQ(budget.Total(), 60);
  EXPECT_EQ(told, 0);
}

}  // namespace
}  // namespace grevik
