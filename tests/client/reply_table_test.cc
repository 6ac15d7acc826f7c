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
  EXPECT_EQ(FormatRecordTable({ParseRecord(newest), ParseRecord(oldest)}),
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
  EXPECT_EQ(FormatRecordTable({ParseRecord("&A=1&B=2"), ParseRecord("&B=3&C=long")}),
            "A  B  C\n"
            "1  2\n"
            "   3  long\n");
  EXPECT_EQ(FormatRecordTable(std::vector<ReplyRecord>{}), "");
}

// A lock description names each reference twice; the table keeps one name per field.
TEST(ReplyTableTest, LockReferencesKeepOneName) {
  const std::string lock = "&COMPNAME=A&GROUPSCHEDULE=5&ROOMSSCHEDULE=7&REF1=5&REF2=7&CLIENTID=1";
  const std::string list = AppendToList("", "LOCKS", lock);
  const struct {
    const char* command;
    std::string reply;
    std::string table;
  } cases[] = {
      // A refused LOCK's holder, nested in STR after the request's own pairs.
      {"LOCK", SetStr("&REF1=5&RID=2", "STR", lock),
       "REF1  5\nRID   2\nSTR\n  COMPNAME  A\n  REF1      5\n  REF2      7\n  CLIENTID  1\n"},
      // One lock is still a table.
      {"LOCK_LIST", SetStr("&RID=3", "STR", list),
       "RID  3\nSTR\n  LOCKS\n    COMPNAME  REF1  REF2  CLIENTID\n    A         5     7     1\n"},
      {"lock2_list", SetStr("&RID=3", "STR", list),
       "RID  3\nSTR\n  LOCKS\n    COMPNAME  Int1  Int2  CLIENTID\n    A         5     7     1\n"},
      // An empty list is an empty table.
      {"LOCK_LIST", "&RID=4&STR=/ALOCKS/E", "RID  4\nSTR\n  LOCKS\n"},
      // Twins that differ are not this server's: both stay.
      {"LOCK", "&GROUPSCHEDULE=5&REF1=6", "GROUPSCHEDULE  5\nREF1           6\n"},
  };
  for (const auto& c : cases) {
    std::vector<ReplyField> reply = ParseReply(c.reply);
    NameLockFields(c.command, &reply);
    EXPECT_EQ(FormatReplyTable(reply), c.table) << c.reply;
  }
  std::vector<ReplyRecord> records{ParseRecord(lock)};
  NameLockFields("LOCK_LIST", &records);
  EXPECT_EQ(FormatRecordTable(records),
            "COMPNAME  REF1  REF2  CLIENTID\nA         5     7     1\n");
}

}  // namespace
}  // namespace grevik
