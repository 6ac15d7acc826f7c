#include "protocol/command_table.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "fake_connection.h"
#include "lock_probe.h"
#include "protocol/command_batch.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

// Stands in as the handler where a test looks at matching and never runs the command.
void Ignore(const Request&) {}

TEST(CommandTableTest, MatchesTheWordAloneOrFollowedByOneSpace) {
  CommandTable table;
  // HELO and LOCK are added before the longer words that begin with them, so a match on the prefix
  // alone would pick the wrong entry for "HELO_UPD &A=1" or "lock2".
  for (const char* word : {"BYE", "PING", "HELO", "HELO_UPD", "LOCK", "LOCK2", "\xC4\xC0"}) {
    table.Add(word, Ignore);
  }
  // Exactly one space is taken off after the word: "PING  &RID=1" leaves " &RID=1" with its second
  // space. A tab does not end a word, and a leading space prevents the match.
  const struct {
    std::string line;
    std::string word;  // empty: no match
    std::string request;
  } cases[] = {
      {"PING", "PING", ""},
      {"ping", "PING", ""},
      {"PiNg &RID=1", "PING", "&RID=1"},
      {"PING &RID=1&TIME=2", "PING", "&RID=1&TIME=2"},
      {"PING  &RID=1", "PING", " &RID=1"},
      {"PING ", "PING", ""},
      {"PINGX", "", ""},
      {"PING\t&RID=1", "", ""},
      {"PIN", "", ""},
      {" PING", "", ""},
      {"", "", ""},
      {"HELO_UPD &A=1", "HELO_UPD", "&A=1"},
      {"helo &A=1", "HELO", "&A=1"},
      {"lock2", "LOCK2", ""},
      {"\xE4\xE0 x", "\xC4\xC0", "x"},  // Cyrillic letters by the ANSI rules
  };
  for (const auto& c : cases) {
    std::string_view request = "unchanged";
    const CommandTable::Command* command = table.Match(c.line, &request);
    if (c.word.empty()) {
      EXPECT_EQ(command, nullptr) << c.line;
      continue;
    }
    ASSERT_NE(command, nullptr) << c.line;
    EXPECT_EQ(command->word, c.word) << c.line;
    EXPECT_EQ(request, c.request) << c.line;
  }
}

TEST(CommandTableTest, FirstMatchWinsAndStopTextDefaults) {
  CommandTable table;
  table.Add("PING", Ignore);
  // Equal to the first entry but for case; its own stop text would show if it were chosen.
  table.Add("ping", Ignore, "second");
  table.Add("HELO_UPD", Ignore, ">>>>> STOP : command HELO_UPD");
  std::string_view request;
  const CommandTable::Command* ping = table.Match("Ping", &request);
  ASSERT_NE(ping, nullptr);
  EXPECT_EQ(ping->word, "PING");
  // The default stop text is built from the word as it was added, not as the line spelled it.
  EXPECT_EQ(ping->stop_text, "STOP : command PING");
  EXPECT_EQ(table.Match("HELO_UPD", &request)->stop_text, ">>>>> STOP : command HELO_UPD");
}

class CommandRunTest : public ::testing::Test {
 protected:
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  ServerState state_;
  FakeConnection connection_;
};

TEST_F(CommandRunTest, HandlerRunsInsideTheBracket) {
  bool held = false;
  Connection* seen = nullptr;
  std::string seen_request;
  CommandTable table;
  table.Add("PING", [&](const Request& request) {
    held = RegistryLockHeldElsewhere(state_.registry_lock);
    seen = &request.connection;
    seen_request = request.text;
    log_.LogTrace("WORK");
  });
  std::string_view text;
  const CommandTable::Command* command = table.Match("PING &RID=1", &text);
  {
    CommandBatch batch(state_, connection_);
    CommandTable::Run(*command, Request(batch, command->word, text));
  }

  EXPECT_TRUE(held);
  // Counted in the batch's state.
  const std::vector<CommandStats> stats = state_.counters.commands.Snapshot();
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].word, "PING");
  EXPECT_EQ(stats[0].count, 1);
  EXPECT_EQ(seen, &connection_);
  EXPECT_EQ(seen_request, "&RID=1");
  const std::string log_text = log_.Text();
  size_t start = log_text.find(">>>>> START : command PING\r\n");
  size_t work = log_text.find("WORK");
  size_t stop = log_text.find("STOP : command PING\r\n", start + 1);
  ASSERT_NE(start, std::string::npos) << log_text;
  ASSERT_NE(stop, std::string::npos) << log_text;
  EXPECT_LT(start, work);
  EXPECT_LT(work, stop);
}

TEST_F(CommandRunTest, ThrowingHandlerWritesStop) {
  CommandTable table;
  table.Add(
      "HELO_UPD", [](const Request&) { throw std::runtime_error("bad"); },
      ">>>>> STOP : command HELO_UPD");
  std::string_view text;
  const CommandTable::Command* command = table.Match("HELO_UPD", &text);
  {
    CommandBatch batch(state_, connection_);
    EXPECT_THROW(CommandTable::Run(*command, Request(batch, command->word, text)),
                 std::runtime_error);
  }
  EXPECT_EQ(CountOf(log_.Text(), ">>>>> STOP : command HELO_UPD\r\n"), 1) << log_.Text();
}

}  // namespace
}  // namespace grevik
