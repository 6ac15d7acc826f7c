/*
 * Checks the sort state of a list, meaning the column and direction that clicks choose, and the
 * text comparison that orders its cells.
 */
#include "ui/list_sort.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace grevik {
namespace {

TEST(ListSortTest, ClicksTurnTheDirectionOnlyOnTheSameColumn) {
  ListSort sort;
  EXPECT_EQ(sort.column(), -1);
  // The final click leaves column 1 while its direction is -1, and column 0 still starts at 1: a
  // new column does not inherit the direction.
  const std::vector<std::pair<int, int>> clicks_and_directions = {{1, 1}, {1, -1}, {1, 1}, {2, 1},
                                                                  {1, 1}, {1, -1}, {0, 1}};
  for (auto [column, direction] : clicks_and_directions) {
    sort.Click(column);
    EXPECT_EQ(sort.column(), column);
    EXPECT_EQ(sort.direction(), direction) << "after a click on " << column;
  }
}

TEST(ListSortTest, CellsCompareAsTextWithoutCaseOfAToZ) {
  EXPECT_LT(CompareTextNoCase("10", "9"), 0);  // numbers compare as text
  EXPECT_EQ(CompareTextNoCase("Desk-a", "DESK-A"), 0);
  EXPECT_LT(CompareTextNoCase("anna", "Boris"), 0);
  EXPECT_LT(CompareTextNoCase("ab", "abc"), 0);
  // In Windows-1251 these bytes are the small and capital form of one letter, yet they differ
  // because only A to Z is folded.
  EXPECT_NE(CompareTextNoCase("\xE0", "\xC0"), 0);  // Cyrillic keeps its case: byte-wise
  EXPECT_LT(CompareTextNoCase("Z", "\xC0"), 0);     // bytes above 127 after ASCII
  EXPECT_GT(CompareTextNoCase("31.12.2025", "01.01.2026"), 0);  // dates too

  ListSort sort;
  sort.Click(0);
  // Compare applies the direction: the first click leaves the sign of the text comparison, the
  // second on the same column turns it round.
  EXPECT_LT(sort.Compare("10", "9"), 0);
  sort.Click(0);
  EXPECT_GT(sort.Compare("10", "9"), 0);
}

}  // namespace
}  // namespace grevik
