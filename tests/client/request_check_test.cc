/*
 * These tests compare the messages of RequestMistake, which judges a command and its parameter
 * text, and RefusalReason, which explains a refused HELO. Both take plain strings and return an
 * empty string when there is nothing to say, so no server or fixture is needed.
 */
#include "client/request_check.h"

#include <gtest/gtest.h>

namespace grevik {
namespace {

// Command and key names match without case, and a whole number may be written as $1F or -3. The
// key GroupSchedule is refused because it is not GroupScheduleID.
TEST(RequestCheckTest, TellsWhatTheServerWouldAnswerWithSilenceOrADefault) {
  const struct {
    const char* command;
    const char* params;
    const char* mistake;
  } cases[] = {
      {"lock", "GroupScheduleID=5&roomscheduleid=$1F&Schema=-3&SessionID=abc", ""},
      {"LOCK", "&RID=x&TIME=now&ref1= 12", ""},  // RID and TIME are anybody's; blanks lead
      {"LOCK2", "Int1=1&Date1=45000,5&Date2=4.5E4", ""},
      {"PING", "", ""},
      {"HELO", "VERSION=2,3&COMPUTE=A&B&&", "HELO: \"B\" is no KEY=VALUE pair"},
      {"LOCKX", "A=1", "unknown command LOCKX; \"help\" lists the commands"},
      {"", "", "unknown command ; \"help\" lists the commands"},
      {"LOCK", "GroupScheduleID=abc",
       "LOCK: GroupScheduleID=abc is not a whole number, so the server would take its default"},
      {"LOCK", "ItemID=7 ", "LOCK: ItemID=7  is not a whole number"},
      {"LOCK", "Schema=1&Schema=x", ""},  // the server reads the first
      {"LOCK", "GroupSchedule=5", "LOCK: no key GroupSchedule; \"help LOCK\" lists its keys"},
      {"LOCK", "=5", "LOCK: \"=5\" is no KEY=VALUE pair"},
      {"UPDLOCK2", "ItemID=1&Date2=tomorrow", "UPDLOCK2: Date2=tomorrow is not a number"},
      {"HELO", "VERSION=2.3.1", "HELO: VERSION=2.3.1 is not a number"},
      {"SUBSCRIBE", "Kind=3&ParamStr=/ADATE0/E20240101", ""},
  };
  for (const auto& c : cases) {
    const std::string mistake = RequestMistake(c.command, c.params);
    // An empty prefix would match every message, so an accepted request needs its own exact
    // comparison.
    if (std::string(c.mistake).empty()) {
      EXPECT_EQ(mistake, "") << c.command << " " << c.params;
    } else {
      // Searching backwards from position 0 can match only at the start, so the table may leave
      // off the tail of a long message.
      EXPECT_EQ(mistake.rfind(c.mistake, 0), 0u) << c.command << " " << c.params << ": " << mistake;
    }
  }
}

TEST(RequestCheckTest, SaysWhyHeloWasRefused) {
  EXPECT_EQ(RefusalReason("helo", "&COMPUTE=A&RID=1"),
            "HELO refused: VERSION is missing; the server registers only VERSION=2.3");
  EXPECT_EQ(RefusalReason("HELO", "&VERSION=2.4"),
            "HELO refused: VERSION=2.4 is not 2.3, the only protocol version the server registers");
  EXPECT_EQ(RefusalReason("LOCK", "&VERSION=2.4"), "");
}

}  // namespace
}  // namespace grevik
