#include "protocol/reply.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "fake_connection.h"
#include "protocol/sealing.h"
#include "protocol/server_state.h"
#include "support/date_time.h"
#include "support/param_text.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

// Builds a reply with the current time and hands back the TIME it carries, checked to lie
// between the times read before and after the call.
template <typename Build>
std::string BuildAtNow(Build build, std::string* time) {
  // The format is fourteen digits with the year first, as in 20240305140709, so comparing the
  // strings compares the times.
  std::string before = FormatCompactDateTime(Now());
  std::string text = build();
  std::string after = FormatCompactDateTime(Now());
  *time = GetStr(text, "TIME");
  EXPECT_EQ(time->size(), 14u) << text;
  EXPECT_LE(before, *time);
  EXPECT_GE(after, *time);
  return text;
}

TEST(ReplyTextTest, IntReplyCarriesOnlyItsThreePairs) {
  const struct {
    int64_t n;
    std::string request;
    std::string head;
  } cases[] = {
      {5, "&RID=1&TIME=2&X=3", "&INT=5&RID=1&TIME="},
      {-12, "", "&INT=-12&RID=0&TIME="},
      {7, "&RID=abc&TIME=2", "&INT=7&RID=0&TIME="},
      {7, "RID=9", "&INT=7&RID=9&TIME="},
  };
  for (const auto& c : cases) {
    std::string time;
    ServerState state;
    FakeConnection connection;
    CommandBatch batch(state, connection);
    const Request request(batch, "", c.request);
    std::string text = BuildAtNow([&] { return IntReplyText(c.n, request); }, &time);
    EXPECT_EQ(text, c.head + time);
  }
}

TEST(ReplyTextTest, StrReplyKeepsTheRequestPairs) {
  const struct {
    std::string s;
    std::string request;
    std::string head;  // the text before TIME's value
    std::string tail;  // the text after it
  } cases[] = {
      {"PONG", "&RID=1&TIME=2", "&RID=1&TIME=", "&STR=PONG"},
      {"PONG", "", "&STR=PONG&RID=0&TIME=", ""},
      {"a&b", "&X=1&RID=2", "&X=1&RID=2&STR=a/Ab&TIME=", ""},
      {"new", "&STR=old&TIME=1&RID=x", "&STR=new&TIME=", "&RID=0"},
      {" x ", "&RID=3", "&RID=3&STR= x &TIME=", ""},
      {"", "&RID=4&X=1&TIME=2", "&RID=4&TIME=", ""},
      {" \t\r\n", "&RID=4&X=1", "&RID=4&TIME=", ""},
  };
  for (const auto& c : cases) {
    std::string time;
    ServerState state;
    FakeConnection connection;
    CommandBatch batch(state, connection);
    const Request request(batch, "", c.request);
    std::string text = BuildAtNow([&] { return StrReplyText(c.s, request); }, &time);
    EXPECT_EQ(text, c.head + time + c.tail) << c.request;
  }
}

class ReplyTest : public ::testing::Test {
 protected:
  // Sends with a request of word and text, in a batch of its own.
  template <typename Send>
  void Reply(std::string_view word, std::string_view text, Send send) {
    RunRequest(state_, connection_, word, text, send);
  }

  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  ServerState state_;
  FakeConnection connection_;
  FakeTrafficSink sink_{state_, connection_};
};

TEST_F(ReplyTest, StrReplyIsSealedUnderRidAndTime) {
  const int64_t counter = state_.traffic.Counter();
  Reply("PING", "&RID=1&TIME=2", [](const Request& r) { SendStrReply(r, "PONG"); });

  ASSERT_EQ(connection_.Sent().size(), 1u);
  std::string text = OpenCommandLine(connection_.Sent()[0], "12");
  EXPECT_EQ(text.substr(0, 12), "&RID=1&TIME=");
  EXPECT_EQ(text.substr(26), "&STR=PONG");
  EXPECT_EQ(state_.traffic.Counter(), counter + 1);
  ASSERT_EQ(sink_.Lines().size(), 1u);
  EXPECT_NE(sink_.Lines()[0].find(" OUT=" + text + "\r\n"), std::string::npos);
}

TEST_F(ReplyTest, RequestWithoutRidAndTimeUsesTheZeroKey) {
  Reply("LOCK", "&ID=5", [](const Request& r) { SendIntReply(r, 42); });
  ASSERT_EQ(connection_.Sent().size(), 1u);
  std::string text = OpenCommandLine(connection_.Sent()[0], std::string(8, '\0'));
  EXPECT_EQ(text.substr(0, 19), "&INT=42&RID=0&TIME=");
}

TEST_F(ReplyTest, UnreadableRidRepliesZeroUnderTheRawKey) {
  Reply("LOCK", "&RID=R7&TIME=20240305140709", [](const Request& r) { SendIntReply(r, 1); });
  ASSERT_EQ(connection_.Sent().size(), 1u);
  std::string text = OpenCommandLine(connection_.Sent()[0], "R7202403");
  EXPECT_EQ(text.substr(0, 18), "&INT=1&RID=0&TIME=");
}

TEST_F(ReplyTest, ClosedConnectionSendsNothing) {
  connection_.connected = false;
  const int64_t counter = state_.traffic.Counter();
  Reply("LOCK", "&RID=1&TIME=2", [](const Request& r) { SendIntReply(r, 1); });
  EXPECT_TRUE(connection_.Sent().empty());
  EXPECT_EQ(CountOf(log_.Text(), "SendReplyToConnection: ERROR AThread.Connection=nil"), 1);
  // The reply is still written to the traffic log.
  EXPECT_EQ(state_.traffic.Counter(), counter + 1);
  EXPECT_EQ(sink_.Lines().size(), 1u);
}

TEST_F(ReplyTest, WriteErrorIsReportedAndNotPassedOn) {
  connection_.send_error = "send queue full";
  EXPECT_NO_THROW(
      Reply("PING", "&RID=1&TIME=2", [](const Request& r) { SendStrReply(r, "PONG"); }));
  EXPECT_NE(log_.Text().find("send queue full"), std::string::npos) << log_.Text();
  EXPECT_EQ(sink_.Lines().size(), 1u);
}

}  // namespace
}  // namespace grevik
