#include "protocol/reply.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "capture_log.h"
#include "fake_connection.h"
#include "protocol/registry_lock.h"
#include "protocol/sealing.h"
#include "support/date_time.h"
#include "support/param_text.h"

namespace grevik {
namespace {

// Builds a reply with the current time and hands back the TIME it carries, checked to lie
// between the times read before and after the call.
template <typename Build>
std::string BuildAtNow(Build build, std::string* time) {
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
    std::string text = BuildAtNow([&] { return IntReplyText(c.n, c.request); }, &time);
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
    std::string text = BuildAtNow([&] { return StrReplyText(c.s, c.request); }, &time);
    EXPECT_EQ(text, c.head + time + c.tail) << c.request;
  }
}

TEST(ReplyTextTest, ReplyKeyUsesTheTextsAsSent) {
  EXPECT_EQ(ReplyKeyText("&RID=1&TIME=2"), "12");
  EXPECT_EQ(ReplyKeyText("&TIME=20240305140709&RID=18"), "1820240305140709");
  EXPECT_EQ(ReplyKeyText(""), "");
  EXPECT_EQ(ReplyKeyText("&RID=x7&TIME=2"), "x72");
  EXPECT_EQ(ReplyKeyText("&RID=a/Ab"), "a&b");
}

class ReplyTest : public ::testing::Test {
 protected:
  void SetUp() override { connection_.traffic_sink = &sink_; }

  CaptureLog log_;
  FakeConnection connection_;
  FakeTrafficSink sink_;
};

TEST_F(ReplyTest, StrReplyIsSealedUnderRidAndTime) {
  const std::string request = "&RID=1&TIME=2";
  int64_t counter = TrafficCounter;
  SendStrReply(&connection_, "PONG", request);

  ASSERT_EQ(connection_.Sent().size(), 1u);
  std::string text = OpenCommandLine(connection_.Sent()[0], "12");
  EXPECT_EQ(text.substr(0, 12), "&RID=1&TIME=");
  EXPECT_EQ(text.substr(26), "&STR=PONG");
  EXPECT_EQ(TrafficCounter, counter + 1);
  ASSERT_EQ(sink_.Lines().size(), 1u);
  EXPECT_NE(sink_.Lines()[0].find(" OUT=" + text + "\r\n"), std::string::npos);
}

TEST_F(ReplyTest, RequestWithoutRidAndTimeUsesTheZeroKey) {
  SendIntReply(&connection_, 42, "&ID=5");
  ASSERT_EQ(connection_.Sent().size(), 1u);
  std::string text = OpenCommandLine(connection_.Sent()[0], std::string(8, '\0'));
  EXPECT_EQ(text.substr(0, 19), "&INT=42&RID=0&TIME=");
}

TEST_F(ReplyTest, UnreadableRidRepliesZeroUnderTheRawKey) {
  SendIntReply(&connection_, 1, "&RID=R7&TIME=20240305140709");
  ASSERT_EQ(connection_.Sent().size(), 1u);
  std::string text = OpenCommandLine(connection_.Sent()[0], "R7202403");
  EXPECT_EQ(text.substr(0, 18), "&INT=1&RID=0&TIME=");
}

TEST_F(ReplyTest, NoConnectionOrClosedConnectionSendsNothing) {
  SendReplyToConnection(nullptr, "00");
  EXPECT_EQ(CountOf(log_.Text(), "SendReplyToConnection: ERROR AThread=nil"), 1);

  connection_.connected = false;
  int64_t counter = TrafficCounter;
  SendIntReply(&connection_, 1, "&RID=1&TIME=2");
  EXPECT_TRUE(connection_.Sent().empty());
  EXPECT_EQ(CountOf(log_.Text(), "SendReplyToConnection: ERROR AThread.Connection=nil"), 1);
  // The reply is still written to the traffic log.
  EXPECT_EQ(TrafficCounter, counter + 1);
  EXPECT_EQ(sink_.Lines().size(), 1u);
}

TEST_F(ReplyTest, WriteErrorIsReportedAndNotPassedOn) {
  connection_.send_error = "send queue full";
  EXPECT_NO_THROW(SendStrReply(&connection_, "PONG", "&RID=1&TIME=2"));
  EXPECT_NE(log_.Text().find("send queue full"), std::string::npos) << log_.Text();
  EXPECT_EQ(sink_.Lines().size(), 1u);
}

TEST_F(ReplyTest, TrafficLineLayout) {
  const std::regex layout(R"(\d\d\.\d\d\.\d{4} \d{1,2}:\d\d:\d\d> ([ 0-9]{8}) (.*)\r\n)");
  const struct {
    int64_t counter_before;
    std::string number;
  } cases[] = {
      {41, "      42"},
      {12345677, "12345678"},
      {123456788, "23456789"},
      {99999999, "00000000"},  // the last 8 digits, zeros kept
  };
  for (const auto& c : cases) {
    TrafficCounter = c.counter_before;
    LogTraffic(&connection_, " IN=PING &RID=1");
    std::smatch match;
    std::string line = sink_.Lines().back();
    ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
    EXPECT_EQ(match[1], c.number);
    EXPECT_EQ(match[2], " IN=PING &RID=1");
  }
  LogTraffic(&connection_, "OUT=", "&RID=1");
  std::smatch match;
  std::string line = sink_.Lines().back();
  ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
  EXPECT_EQ(match[2], "OUT=&RID=1");
  // Text from the network never ends the line early.
  LogTraffic(&connection_, " IN=", "PING\r\n01.01.2026 0:00:00>        1 OUT=\x01");
  line = sink_.Lines().back();
  ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
  EXPECT_EQ(match[2], " IN=PING#13;#10;01.01.2026 0:00:00>        1 OUT=#1;");
}

TEST_F(ReplyTest, TrafficWithoutSinkOnlyCounts) {
  connection_.traffic_sink = nullptr;
  TrafficCounter = 5;
  LogTraffic(&connection_, "OUT=x");
  LogTraffic(nullptr, "OUT=", "x");
  EXPECT_EQ(TrafficCounter, 7);
  EXPECT_TRUE(sink_.Lines().empty());
}

}  // namespace
}  // namespace grevik
