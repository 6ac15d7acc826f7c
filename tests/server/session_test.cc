#include "server/session.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "protocol/sealing.h"
#include "session_fixture.h"

namespace grevik {
namespace {

TEST_F(SessionTest, HandlesLinesInOrderWithoutOneCarriageReturnAndSkipsEmptyLines) {
  Open();
  EXPECT_EQ(session_->PeerIP(), "127.0.0.1");
  EXPECT_EQ(session_->PeerPort(), peer_.local_endpoint().port());
  Send("A\r\n\r\n\nB\nC\r\r\n");
  EXPECT_EQ(events_.WaitFor("line:C\r"), (Events{"connect", "line:A", "line:B", "line:C\r"}));
}

// Lines cut where a read ended, and empty lines around them, come out whole and in order.
TEST_F(SessionTest, LinesSplitAcrossReadsComeOutWhole) {
  Open();
  Send("A\n\nB");
  events_.WaitFor("line:A");
  Send("B\r\n\r\n\nC\n\n");
  EXPECT_EQ(events_.WaitFor("line:C"), (Events{"connect", "line:A", "line:BB", "line:C"}));
  Send("D\n");
  EXPECT_EQ(events_.WaitFor("line:D").back(), "line:D");
}

// Once a line leaves much output waiting, the turn ends there and its output leaves first.
TEST_F(SessionTest, ATurnEndsAfterTheLineThatLeavesMuchOutput) {
  events_.record_turns = true;
  events_.on_line = [](Connection& connection, std::string_view line) {
    if (line == "BIG") connection.SendLine(std::string(kEarlyFlushBytes, 'r'));
  };
  Open();
  Send("SMALL\nBIG\nAFTER\n");
  EXPECT_EQ(events_.WaitFor("line:AFTER"),
            (Events{"connect", "turn", "line:SMALL", "line:BIG", "turn", "line:AFTER"}));
}

TEST_F(SessionTest, RepliesAreQueuedAndWrittenWithCarriageReturnAndLineFeed) {
  events_.on_line = [](Connection& connection, std::string_view line) {
    connection.SendLine("R:" + std::string(line));
    if (line == "BYE") connection.Close();
  };
  Open();
  Send("A\nB\nBYE\nLOST\n");
  EXPECT_EQ(ReadToEnd(), "R:A\r\nR:B\r\nR:BYE\r\n");
  // Closing is no error, and nothing after it is handled.
  EXPECT_EQ(events_.WaitFor("disconnect"),
            (Events{"connect", "line:A", "line:B", "line:BYE", "disconnect"}));
}

struct LimitCase {
  const char* name;
  size_t length;  // bytes before the line feed
  const char* tail;
  bool accepted;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class SessionLimitTest : public SessionTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SessionLimitTest, LineLengthLimit) {
  const LimitCase& c = GetParam();
  Open();
  std::string line(c.length, 'x');
  Send(line + c.tail);
  if (c.accepted) {
    EXPECT_EQ(events_.WaitFor("line:" + line).back(), "line:" + line);
  } else {
    EXPECT_EQ(events_.WaitFor("disconnect"),
              (Events{"connect", "exception:Max line length exceeded.", "disconnect"}));
    EXPECT_FALSE(session_->Connected());
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, SessionLimitTest,
                         ::testing::Values(LimitCase{"Exactly16384", 16384, "\n", true},
                                           LimitCase{"Exactly16384WithCarriageReturn", 16383,
                                                     "\r\n", true},
                                           LimitCase{"Line16385", 16385, "\n", false},
                                           LimitCase{"CarriageReturnCounts", 16384, "\r\n", false},
                                           LimitCase{"NoLineFeedAfter16385", 16385, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, PeerClosingIsAnErrorFollowedByTheEnd) {
  Open();
  Send("A\n");
  peer_.shutdown(boost::asio::ip::tcp::socket::shutdown_send);
  EXPECT_EQ(events_.WaitFor("disconnect"),
            (Events{"connect", "line:A", "exception:Connection Closed Gracefully.", "disconnect"}));
  EXPECT_FALSE(session_->Connected());
  EXPECT_TRUE(session_->PeerHasClosed());
}

TEST_F(SessionTest, HandlerErrorEndsTheConnection) {
  events_.on_line = [](Connection&, std::string_view line) {
    if (line == "X") throw std::runtime_error("boom");
  };
  Open();
  Send("X\nY\n");
  EXPECT_EQ(ReadToEnd(), "");
  EXPECT_EQ(events_.WaitFor("disconnect"), (Events{"connect", "exception:boom", "disconnect"}));
}

TEST_F(SessionTest, CloseFromAnotherThreadCountsAtOnceAndEndsOnce) {
  Open();
  events_.WaitFor("connect");
  session_->Close();
  EXPECT_FALSE(session_->Connected());
  session_->Close();
  EXPECT_EQ(ReadToEnd(), "");
  EXPECT_EQ(events_.WaitFor("disconnect"), (Events{"connect", "disconnect"}));
}

// The lines that follow a long reply wait for it to leave; once the peer has gone they are not
// run at all.
TEST_F(SessionTest, LinesOfAPeerThatHasGoneAreNotRun) {
  std::promise<void> started;
  std::promise<void> peer_gone;
  events_.on_line = [&](Connection& connection, std::string_view line) {
    if (line != "FIRST") return;
    started.set_value();
    peer_gone.get_future().wait();
    connection.SendLine(std::string(2 * kEarlyFlushBytes, 'r'));
  };
  Open();
  Send("FIRST\nSECOND\nTHIRD\n");
  started.get_future().wait();
  peer_.close();
  peer_gone.set_value();
  Events events = events_.WaitFor("disconnect");
  EXPECT_EQ(std::count(events.begin(), events.end(), "line:SECOND"), 0) << events.size();
  EXPECT_EQ(events[1], "line:FIRST");
  EXPECT_EQ(events.back(), "disconnect");
}

// Within a turn the peer is probed every few lines: once it has gone, the rest are not run.
TEST_F(SessionTest, LinesOfAPeerThatHasGoneStopWithinATurn) {
  std::promise<void> started;
  std::promise<void> peer_gone;
  events_.on_line = [&](Connection&, std::string_view line) {
    if (line != "L0") return;
    started.set_value();
    peer_gone.get_future().wait();
  };
  Open();
  std::string lines;
  for (size_t i = 0; i < kLinesPerTurn / 2; ++i) lines += "L" + std::to_string(i) + "\n";
  Send(lines);
  started.get_future().wait();
  peer_.close();
  peer_gone.set_value();
  Events events = events_.WaitFor("disconnect");
  const auto run = std::count_if(events.begin(), events.end(), [](const std::string& event) {
    return event.rfind("line:", 0) == 0;
  });
  EXPECT_GE(run, 1);
  EXPECT_LE(run, static_cast<long>(kLinesPerPeerProbe));
  EXPECT_EQ(events.back(), "disconnect");
}

// Many lines of one read take several turns, in order.
TEST_F(SessionTest, LinesBeyondOneTurnRunInOrder) {
  Open();
  std::string lines;
  Events expected{"connect"};
  for (size_t i = 0; i < 3 * kLinesPerTurn; ++i) {
    lines += "L" + std::to_string(i) + "\n";
    expected.push_back("line:L" + std::to_string(i));
  }
  Send(lines + "END\n");
  Events events = events_.WaitFor("line:END");
  events.pop_back();
  EXPECT_EQ(events, expected);
}

// Lines that take long end their turn early, so that the lines of other connections run
// between them.
TEST_F(SessionTest, CostlyLinesYieldAfterTheWorkOfATurn) {
  events_.record_turns = true;
  events_.on_line = [](Connection&, std::string_view) {
    std::this_thread::sleep_for(kWorkPerTurn);
  };
  Open();
  Send("A\nB\nC\n");
  EXPECT_EQ(events_.WaitFor("line:C"),
            (Events{"connect", "turn", "line:A", "turn", "line:B", "turn", "line:C"}));
}

}  // namespace
}  // namespace grevik
