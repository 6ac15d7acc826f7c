/*
 * Checks command completion against a table of typed lines, and the help lookup against fixed
 * texts.
 */
#include "client/command_help.h"

#include <gtest/gtest.h>

namespace grevik {
namespace {

using Words = std::vector<std::string>;

TEST(CommandHelpTest, CompletesCommandWordsAndTheKeysOfTheLinesCommand) {
  const struct {
    const char* line;
    Words expected;
  } cases[] = {
      {"", {}},  // filled below: every command
      {"lock_", {"LOCK_LIST"}},
      {"UNSUB", {"UNSUBSCRIBE", "UNSUBSCRIBE_ALL"}},
      {"XYZ", {}},
      {"LOCK Gro", {"GroupScheduleID="}},
      {"lock2 Int1=3&d", {"Date1=", "Date2="}},
      {"LOCK2 Int1=3", {}},  // a value is being typed
      {"ISCHANGE ", {"SubscribeID="}},
      {"NOPE Gro", {}},
      {"help upd", {"UPDLOCK2"}},
  };
  // The expected lists are compared in order. In "lock2 Int1=3&d" just the part after the last &
  // is completed, whatever its case, giving Date1= and Date2=; an unknown command such as NOPE
  // offers no keys.
  for (const auto& c : cases) {
    Words expected = c.expected;
    if (std::string(c.line).empty()) {
      for (const CommandHelp& help : CommandHelps()) expected.emplace_back(help.word);
    }
    EXPECT_EQ(CompleteLine(c.line), expected) << c.line;
  }
}

TEST(CommandHelpTest, HelpTextNamesKeysAndAnswer) {
  const CommandHelp* help = FindCommandHelp("lock2_list");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(CommandHelpText(*help),
            "LOCK2_LIST: lists the interval locks of a schema\n"
            "  keys:    SCHEMA\n"
            "  answers: STR with the list LOCKS, newest first\n");
  EXPECT_EQ(FindCommandHelp("LOCK3"), nullptr);
  // Pins the size of the command table, so adding or removing a command means changing this number
  // too.
  EXPECT_EQ(CommandHelps().size(), 22u);
}

}  // namespace
}  // namespace grevik
