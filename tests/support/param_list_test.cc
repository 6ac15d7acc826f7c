/*
 * Exercises lists kept as plain text. ListAppend escapes an item and joins it on with a bar, while
 * ListCount and ListItem split the text again and decode one item. AppendToList, ListItemOf and
 * ListIntOf do the same for a list that is the value of one pair in a longer text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/param_text.h"

namespace grevik {
namespace {

// A bar inside an item is written as /D, so a bare bar can only be a separator. Positions start at
// 1, and positions outside the list give the caller's default.
TEST(ParamListTest, AppendedItemsReadBackWithTheirBars) {
  std::string list;
  for (const char* item : {"a", "b|c", "d"}) list = ListAppend(list, item);
  EXPECT_EQ(list, "a|b/Dc|d");
  EXPECT_EQ(ListCount(list), 3);
  EXPECT_EQ(ListItem(list, 1), "a");
  EXPECT_EQ(ListItem(list, 2), "b|c");
  EXPECT_EQ(ListItem(list, 3), "d");
  EXPECT_EQ(ListItem(list, 4, "none"), "none");
  EXPECT_EQ(ListItem(list, 0, "none"), "none");
  EXPECT_EQ(ListItem(list, -1, "none"), "none");
  EXPECT_EQ(ListAppend(ListAppend("", int64_t{-5}), int64_t{12}), "-5|12");
}

TEST(ParamListTest, EmptyItemsFollowTheOldReaders) {
  EXPECT_EQ(ListCount(""), 0);
  EXPECT_EQ(ListItem("", 1, "none"), "none");
  EXPECT_EQ(ListCount(ListAppend("", "")), 0);
  // An empty first item is missing; an empty item elsewhere is the empty text.
  EXPECT_EQ(ListItem("|b", 1, "none"), "none");
  EXPECT_EQ(ListItem("|b", 2, "none"), "b");
  EXPECT_EQ(ListItem("a||c", 2, "none"), "");
  EXPECT_EQ(ListItem("a|", 2, "none"), "");
  EXPECT_EQ(ListCount("a||c"), 3);
}

// Keys match without case, so "l" extends L. The plain value of X simply becomes item 1 when "2"
// is appended.
TEST(ParamListTest, ListsInsidePairsAreEscapedOnlyAsItems) {
  std::string text = "&X=1";
  text = AppendToList(text, "L", "a&b");
  EXPECT_EQ(text, "&X=1&L=a/Ab");
  text = AppendToList(text, "l", "c|d");
  text = AppendToList(text, "X", "2");
  EXPECT_EQ(text, "&X=1|2&L=a/Ab|c/Dd");
  EXPECT_EQ(ListItemOf(text, "L", 1), "a&b");
  EXPECT_EQ(ListItemOf(text, "L", 2), "c|d");
  EXPECT_EQ(ListItemOf(text, "L", 3, "none"), "none");
  EXPECT_EQ(ListItemOf(text, "Q", 1, "none"), "none");
  EXPECT_EQ(ListIntOf(text, "X", 2, -1), 2);
  EXPECT_EQ(ListIntOf(text, "L", 1, -1), -1);
  EXPECT_EQ(ListIntOf(text, "X", 3, -1), -1);
}

TEST(ParamListTest, AppendingToAnEmptyValueLeavesTheFirstItemMissing) {
  const std::string text = AppendToList("&L=&M=1", "L", "x");
  EXPECT_EQ(text, "&L=|x&M=1");
  EXPECT_EQ(ListItemOf(text, "L", 1, "none"), "none");
  EXPECT_EQ(ListItemOf(text, "L", 2, "none"), "x");
}

// ListAppend turns a&b into a/Ab, then SetStr doubles the slash but leaves the bar alone. GetStr
// removes the outer layer and ListItem the inner one, so both are needed in that order.
TEST(ParamListTest, AListAsOneValueIsEscapedTwice) {
  const std::string list = ListAppend(ListAppend("", "a&b"), "c");
  const std::string text = SetStr("", "STR", list);
  EXPECT_EQ(text, "&STR=a//Ab|c");
  EXPECT_EQ(ListItem(GetStr(text, "STR"), 1), "a&b");
}

}  // namespace
}  // namespace grevik
