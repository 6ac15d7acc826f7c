#include "client/reply_table.h"

#include <gtest/gtest.h>

#include "support/param_text.h"

namespace grevik {
namespace {

// A CONNECT_LIST reply as the server builds it: record texts as list items, the list
// escaped once more inside STR.
TEST(ReplyTableTest, ConnectionListBecomesARecordTable) {
  std::string newest = "&ID=2&COMPNAME=RECEPTION-2&LOGIN=anna&PROJECT=3&MODULE=1,3";
  std::string oldest = "&ID=1&COMPNAME=BAR&LOGIN=&PROJECT=12&MODULE=ALL";
  std::string list = AppendToList(AppendToList("", "CONNECTIONS", newest), "CONNECTIONS", oldest);
  std::string reply = SetStr("&RID=4&TIME=20240305140709", "STR", list);
  EXPECT_EQ(FormatReplyTable(reply),
            "RID   4\n"
            "TIME  20240305140709\n"
            "STR\n"
            "  CONNECTIONS\n"
            "    ID  COMPNAME     LOGIN  PROJECT  MODULE\n"
            "    2   RECEPTION-2  anna   3        1,3\n"
            "    1   BAR                 12       ALL\n");
  EXPECT_EQ(FormatRecordTable({newest, oldest}),
            "ID  COMPNAME     LOGIN  PROJECT  MODULE\n"
            "2   RECEPTION-2  anna   3        1,3\n"
            "1   BAR                 12       ALL\n");
}

TEST(ReplyTableTest, LaysOutPairsListsAndNestedTexts) {
  const struct {
    std::string text;
    std::string table;
  } cases[] = {
      {"", ""},
      {"&RID=1&TIME=2&STR=/Aversion/E2.3.20.3/AisTavrin/E1",
       "RID   1\nTIME  2\nSTR\n  version   2.3.20.3\n  isTavrin  1\n"},
      // A plain list: one row per item, the escaped "|" kept inside its item.
      {"&LOCKS=x|y/Dz&E=", "LOCKS  x\n       y|z\nE\n"},
      // Control characters stay on their row; keys keep their spelling; no leading "&".
      {"Note=a#13;#10;b#1;&note=c/Ad", "Note  a\\r\\nb\\x01\nnote  c&d\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatReplyTable(c.text), c.table) << c.text;
}

TEST(ReplyTableTest, RecordsWithDifferentKeysShareColumns) {
  EXPECT_EQ(FormatRecordTable({"&A=1&B=2", "&B=3&C=long"}),
            "A  B  C\n"
            "1  2\n"
            "   3  long\n");
  EXPECT_EQ(FormatRecordTable({}), "");
}

}  // namespace
}  // namespace grevik
