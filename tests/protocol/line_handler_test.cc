#include "protocol/line_handler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fake_connection.h"
#include "lock_probe.h"
#include "protocol/command_batch.h"
#include "protocol/sealing.h"
#include "protocol/server_state.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

class LineHandlerTest : public ::testing::Test {
 protected:
  LineHandlerTest() {
    table_.Add("BYE", [this](const Request&) { runs_.push_back("BYE"); });
    table_.Add("PING", [this](const Request& request) {
      EXPECT_EQ(&request.connection, &connection_);
      EXPECT_EQ(request.word, "PING");
      runs_.push_back("PING " + std::string(request.text));
    });
    table_.Add("FAIL", [](const Request&) { throw std::runtime_error("bad"); });
    check_ = [this](Connection& connection) {
      EXPECT_EQ(&connection, &connection_);
      check_held_lock_ = RegistryLockHeldElsewhere(state_.registry_lock);
      ++checks_;
      return allow_;
    };
  }

  // As the server runs lines: RegistryLock and the traffic batch held.
  void Handle(std::string_view line) {
    CommandBatch batch(state_, connection_);
    HandleLine(table_, check_, batch, line);
  }
  std::string Unmatched(std::string_view line) {
    return "IdTCPServerNoCommandHandler AData=" + std::string(line) + "\r\n";
  }

  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  ServerState state_;
  FakeConnection connection_;
  FakeTrafficSink sink_{state_, connection_};
  CommandTable table_;
  AccessCheck check_;
  bool allow_ = true;
  int checks_ = 0;
  bool check_held_lock_ = false;
  std::vector<std::string> runs_;
};

TEST_F(LineHandlerTest, PlainLineRunsOnThePlainPath) {
  Handle("PING &RID=1&TIME=2");
  EXPECT_EQ(runs_, std::vector<std::string>{"PING &RID=1&TIME=2"});
  EXPECT_EQ(checks_, 1);
  EXPECT_TRUE(check_held_lock_);
  std::string text = log_.Text();
  // Plain text does not open under the command key, so the deciphered part is empty in the log and
  // in the traffic line, even though the command runs.
  EXPECT_EQ(CountOf(text, "> RAW SEQ=\r\n"), 1) << text;
  EXPECT_EQ(CountOf(text, "IdTCPServerNoCommandHandler"), 0) << text;
  ASSERT_EQ(sink_.Lines().size(), 1u);
  EXPECT_TRUE(sink_.Lines()[0].ends_with("  IN=\r\n")) << sink_.Lines()[0];
}

TEST_F(LineHandlerTest, EncipheredLineRunsOnceAndEndsUnmatched) {
  const std::string line = SealReply("PING &RID=7", kDefaultCommandKey);
  Handle(line);
  EXPECT_EQ(runs_, std::vector<std::string>{"PING &RID=7"});
  std::string text = log_.Text();
  EXPECT_EQ(CountOf(text, "> RAW SEQ=PING &RID=7\r\n"), 1) << text;
  EXPECT_EQ(CountOf(text, Unmatched(line)), 1) << text;
  ASSERT_EQ(sink_.Lines().size(), 1u);
  EXPECT_TRUE(sink_.Lines()[0].ends_with("  IN=PING &RID=7\r\n")) << sink_.Lines()[0];
}

TEST_F(LineHandlerTest, RefusedCheckStopsOnlyTheEncipheredPath) {
  allow_ = false;
  const std::string line = SealReply("PING &RID=7", kDefaultCommandKey);
  Handle(line);
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(CountOf(log_.Text(), Unmatched(line)), 1);

  Handle("BYE");
  EXPECT_EQ(runs_, std::vector<std::string>{"BYE"});
  EXPECT_EQ(checks_, 2);
}

TEST_F(LineHandlerTest, UnknownWordRunsNothing) {
  const std::string line = SealReply("NOPE &RID=7", kDefaultCommandKey);
  Handle(line);
  Handle("NOPE");
  EXPECT_TRUE(runs_.empty());
  std::string text = log_.Text();
  EXPECT_EQ(CountOf(text, "> RAW SEQ=NOPE &RID=7\r\n"), 1) << text;
  EXPECT_EQ(CountOf(text, Unmatched(line)), 1) << text;
  EXPECT_EQ(CountOf(text, Unmatched("NOPE")), 1) << text;
  EXPECT_TRUE(connection_.Sent().empty());
}

TEST_F(LineHandlerTest, ControlCharactersOfALineReachTheLogEscaped) {
  Handle("NOPE\r14.12.2026 FORGED");
  Handle(SealReply("NOPE\n14.12.2026 FORGED", kDefaultCommandKey));
  std::string text = log_.Text();
  EXPECT_EQ(CountOf(text, Unmatched("NOPE#13;14.12.2026 FORGED")), 1) << text;
  EXPECT_EQ(CountOf(text, "> RAW SEQ=NOPE#10;14.12.2026 FORGED\r\n"), 1) << text;
  EXPECT_EQ(CountOf(text, "\n14.12"), 0) << text;
  EXPECT_EQ(CountOf(text, "\r14.12"), 0) << text;
}

TEST_F(LineHandlerTest, EmptyLineDoesNothing) {
  const int64_t counter = state_.traffic.Counter();
  Handle("");
  EXPECT_EQ(checks_, 0);
  EXPECT_EQ(state_.traffic.Counter(), counter);
  EXPECT_EQ(log_.Text(), "");
  EXPECT_TRUE(sink_.Lines().empty());
}

TEST_F(LineHandlerTest, HandlerErrorReachesTheCaller) {
  const std::string line = SealReply("FAIL", kDefaultCommandKey);
  EXPECT_THROW(Handle(line), std::runtime_error);
  // The plain path is not reached.
  EXPECT_EQ(CountOf(log_.Text(), "IdTCPServerNoCommandHandler"), 0);
  EXPECT_THROW(Handle("FAIL"), std::runtime_error);
}

// The first line runs whatever the connection says; a later one only while it takes more.
TEST_F(LineHandlerTest, LinesRunWhileTheConnectionTakesMore) {
  table_.Add("QUIT", [this](const Request&) {
    runs_.push_back("QUIT");
    connection_.Close();
  });
  const std::vector<std::string_view> lines{"PING 1", "QUIT", "PING 2"};
  CommandBatch batch(state_, connection_);
  EXPECT_EQ(HandleLines(table_, check_, batch, lines), 2u);
  EXPECT_EQ(runs_, (std::vector<std::string>{"PING 1", "QUIT"}));
  EXPECT_EQ(HandleLines(table_, check_, batch, lines), 1u);
  EXPECT_EQ(runs_, (std::vector<std::string>{"PING 1", "QUIT", "PING 1"}));
}

}  // namespace
}  // namespace grevik
