#include "protocol/traffic_log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fake_connection.h"
#include "protocol/server_state.h"

namespace grevik {
namespace {

class TrafficLogTest : public ::testing::Test {
 protected:
  ServerState state_;
  std::lock_guard<RegistryMutex> lock_{state_.registry_lock};
  FakeConnection connection_;
  FakeTrafficSink sink_{state_, connection_};
};

TEST_F(TrafficLogTest, TrafficLineLayout) {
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
    state_.traffic.SetCounter(c.counter_before);
    state_.traffic.Write(connection_, " IN=PING &RID=1");
    std::smatch match;
    std::string line = sink_.Lines().back();
    ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
    EXPECT_EQ(match[1], c.number);
    EXPECT_EQ(match[2], " IN=PING &RID=1");
  }
  state_.traffic.Write(connection_, "OUT=", "&RID=1");
  std::smatch match;
  std::string line = sink_.Lines().back();
  ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
  EXPECT_EQ(match[2], "OUT=&RID=1");
  // Text from the network never ends the line early.
  state_.traffic.Write(connection_, " IN=", "PING\r\n01.01.2026 0:00:00>        1 OUT=\x01");
  line = sink_.Lines().back();
  ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
  EXPECT_EQ(match[2], " IN=PING#13;#10;01.01.2026 0:00:00>        1 OUT=#1;");
}

TEST_F(TrafficLogTest, TrafficWithoutSinkOnlyCounts) {
  FakeConnection unbound;
  state_.traffic.SetCounter(5);
  state_.traffic.Write(unbound, "OUT=x");
  state_.traffic.Write(unbound, "OUT=", "x");
  EXPECT_EQ(state_.traffic.Counter(), 7);
  EXPECT_TRUE(sink_.Lines().empty());
}

// The lines of the batch's connection leave in one write at its end; another connection's at
// once; an unbinding within the batch writes what was kept first.
TEST_F(TrafficLogTest, BatchKeepsOnlyItsConnectionsLines) {
  FakeConnection other;
  FakeTrafficSink other_sink(state_, other);
  {
    TrafficBatch batch(state_.traffic, connection_);
    state_.traffic.Write(connection_, " IN=PING");
    state_.traffic.Write(other, "EXCEPTION x");
    state_.traffic.Write(connection_, "OUT=PONG");
    EXPECT_TRUE(sink_.Lines().empty());
    EXPECT_EQ(other_sink.Lines().size(), 1u);
  }
  EXPECT_EQ(sink_.Lines().size(), 2u);
  EXPECT_EQ(sink_.Writes(), 1);

  {
    TrafficBatch batch(state_.traffic, other);
    state_.traffic.Write(other, "OUT=1");
    state_.traffic.Unbind(other);
    EXPECT_EQ(other_sink.Lines().size(), 2u);
    state_.traffic.Write(other, "OUT=2");
  }
  EXPECT_EQ(other_sink.Lines().size(), 2u);
}

// What follows the stamp of each line.
std::vector<std::string> AfterStamps(const std::vector<std::string>& lines) {
  std::vector<std::string> rest;
  for (const std::string& line : lines) rest.push_back(line.substr(line.find("> ") + 2));
  return rest;
}

// A line reserved within a batch: the batch's earlier lines leave first, the later ones wait
// behind it (past an unbinding too), and filling it, from any thread and without RegistryLock,
// writes it with the counter it was given; one reserved line at a time.
TEST_F(TrafficLogTest, ReservedLineKeepsItsCounterAndPlace) {
  state_.traffic.SetCounter(10);
  std::shared_ptr<TrafficSlot> slot;
  {
    TrafficBatch batch(state_.traffic, connection_);
    state_.traffic.Write(connection_, " IN=LOCK2_LIST");
    slot = state_.traffic.Reserve(connection_, "OUT=");
    ASSERT_TRUE(slot);
    EXPECT_TRUE(state_.traffic.Waits(connection_));
    EXPECT_EQ(state_.traffic.Reserve(connection_, "OUT="), nullptr);
    state_.traffic.Write(connection_, " IN=PING");
  }
  state_.traffic.Write(connection_, "OUT=PONG");
  EXPECT_EQ(sink_.Lines().size(), 1u);
  std::thread([&] { slot->Fill("&STR=a\r\n"); }).join();
  EXPECT_FALSE(state_.traffic.Waits(connection_));
  state_.traffic.Write(connection_, " IN=BYE");
  EXPECT_EQ(AfterStamps(sink_.Lines()),
            (std::vector<std::string>{"      11  IN=LOCK2_LIST\r\n",
                                      "      12 OUT=&STR=a#13;#10;\r\n", "      13  IN=PING\r\n",
                                      "      14 OUT=PONG\r\n", "      15  IN=BYE\r\n"}));

  slot = state_.traffic.Reserve(connection_, "OUT=");
  state_.traffic.Write(connection_, "EXCEPTION ", "gone");
  state_.traffic.Unbind(connection_);
  state_.traffic.Write(connection_, "OUT=lost");
  EXPECT_EQ(sink_.Lines().size(), 5u);
  slot->Fill("&STR=b");
  const std::vector<std::string> lines = sink_.Lines();
  const std::vector<std::string> tail(lines.begin() + 5, lines.end());
  EXPECT_EQ(AfterStamps(tail),
            (std::vector<std::string>{"      16 OUT=&STR=b\r\n", "      17 EXCEPTION gone\r\n"}));
  EXPECT_EQ(state_.traffic.Counter(), 18);
}

}  // namespace
}  // namespace grevik
