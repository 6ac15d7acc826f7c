// The output side of a Session: replies queued, limited, sealed and built later, in their place.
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

TEST_F(SessionTest, UnsentRepliesBeyondOneMebibyteEndTheConnection) {
  events_.on_line = [](Connection& connection, std::string_view) {
    const std::string reply(1022, 'r');  // 1 KiB with its line end
    for (int i = 0; i <= 2048; ++i) connection.SendLine(reply);
  };
  Open();
  Send("FLOOD\n");  // and never read
  EXPECT_EQ(
      events_.WaitFor("disconnect"),
      (Events{"connect", "line:FLOOD", "exception:Max unsent reply size exceeded.", "disconnect"}));
}

// A single reply may be longer than the limit (thousands of clients in a connection list).
TEST_F(SessionTest, OneReplyLongerThanTheLimitReachesAReadingPeer) {
  const std::string reply(3 * kMaxUnsentBytes, 'r');
  events_.on_line = [&reply](Connection& connection, std::string_view line) {
    connection.SendLine(line == "LIST" ? std::string_view(reply) : line);
  };
  Open();
  Send("LIST\nafter\n");
  std::string received;
  boost::system::error_code error;
  boost::asio::read(peer_, boost::asio::dynamic_buffer(received),
                    boost::asio::transfer_exactly(reply.size() + 2 + 7), error);
  EXPECT_EQ(received, reply + "\r\nafter\r\n");
}

// The replies of one read leave early when many wait, and once they pass the limit the rest of
// that read is not run: those lines must change nothing.
TEST_F(SessionTest, LinesOfTheSameReadStopOnceTheirRepliesPassTheLimit) {
  std::atomic<int> handled{0};
  events_.on_line = [&handled](Connection& connection, std::string_view) {
    ++handled;
    connection.SendLine(std::string(1024 * 1024 - 2, 'r'));
  };
  Open();
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "BIG\n";
  Send(lines);  // one read of 100 lines, replies never read
  Events events = events_.WaitFor("disconnect");
  EXPECT_EQ(events.back(), "disconnect");
  EXPECT_LT(handled, 100);
}

// A long reply is sealed later, slice by slice, yet reaches the peer byte for byte as if sealed
// at once, in its place among the other replies; every byte counts from the moment it is
// queued until it is written.
TEST_F(SessionTest, LongReplySealedLaterArrivesInPlaceAndCountsUntilWritten) {
  const std::string text = VariedText(5 * kSealSliceBytes + 3);
  size_t held_while_handling = 0;
  int64_t budget_while_handling = 0;
  events_.on_line = [&](Connection& connection, std::string_view) {
    connection.SendLine("before");
    connection.SendSealed(text, "KEY1");
    connection.SendLine("after");
    held_while_handling = session_->HeldBytes();
    budget_while_handling = budget_->Total();
  };
  Open();
  Send("LIST\n");
  const std::string expected = "before\r\n" + SealReply(text, "KEY1") + "\r\nafter\r\n";
  EXPECT_EQ(ReadExactly(expected.size()), expected);
  EXPECT_EQ(held_while_handling, expected.size());
  EXPECT_EQ(budget_while_handling, static_cast<int64_t>(expected.size()));
  EXPECT_TRUE(Eventually([&] { return budget_->Total() == 0 && session_->HeldBytes() == 0; }));
}

// A reply queued with SendSealedLater is built off the strand after the turn's handlers, sealed
// and written in its place as if it had been sealed at once; until built it counts at its
// estimate, then at its size.
TEST_F(SessionTest, ReplyBuiltLaterArrivesInPlaceBuiltAfterTheHandlers) {
  const std::string text = VariedText(3 * kSealSliceBytes + 5);
  std::atomic<bool> handling{false};
  std::atomic<bool> built_while_handling{false};
  size_t held_while_handling = 0;
  events_.on_line = [&](Connection& connection, std::string_view) {
    handling = true;
    connection.SendLine("before");
    connection.SendSealedLater(
        [&] {
          built_while_handling = handling.load();
          return text;
        },
        100000, "KEY1", false);
    connection.SendLine("after");
    held_while_handling = session_->HeldBytes();
    handling = false;
  };
  Open();
  Send("LIST\n");
  const std::string expected = "before\r\n" + SealReply(text, "KEY1") + "\r\nafter\r\n";
  EXPECT_EQ(ReadExactly(expected.size()), expected);
  EXPECT_FALSE(built_while_handling);
  EXPECT_EQ(held_while_handling, 8 + SealedSize(100000) + 2 + 7);
  EXPECT_TRUE(Eventually([&] { return budget_->Total() == 0 && session_->HeldBytes() == 0; }));
}

// A reply to be built later is never built once its peer has gone, unless it is to be built
// in any case.
TEST_F(SessionTest, ReplyForAPeerThatHasGoneIsNotBuilt) {
  std::promise<void> started;
  std::promise<void> peer_gone;
  std::atomic<bool> built{false};
  std::atomic<bool> built_anyway{false};
  events_.on_line = [&](Connection& connection, std::string_view) {
    started.set_value();
    peer_gone.get_future().wait();
    connection.SendSealedLater(
        [&] {
          built = true;
          return std::string(100000, 'x');
        },
        100000, "KEY1", false);
    connection.SendSealedLater(
        [&] {
          built_anyway = true;
          return std::string(100000, 'y');
        },
        100000, "KEY1", true);
  };
  Open();
  Send("LIST\n");
  started.get_future().wait();
  peer_.close();
  peer_gone.set_value();
  Events events = events_.WaitFor("disconnect");
  EXPECT_EQ(events.back(), "disconnect");
  EXPECT_TRUE(Eventually([&] { return built_anyway.load(); }));
  EXPECT_FALSE(built);
  EXPECT_TRUE(Eventually([&] { return budget_->Total() == 0; }));
}

// A reply to be built in any case (a traffic line waits for its text) is built at once, off
// the connection's thread, and the lines after it run only once it is built; it arrives in
// its place.
TEST_F(SessionTest, LinesAfterAReplyBuiltInAnyCaseWaitForIt) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> built{false};
  std::atomic<bool> built_before_next{false};
  std::thread::id handler_thread;
  std::thread::id build_thread;
  events_.on_line = [&](Connection& connection, std::string_view line) {
    if (line == "NEXT") {
      built_before_next = built.load();
      connection.SendLine("next");
      return;
    }
    handler_thread = std::this_thread::get_id();
    connection.SendSealedLater(
        [&, released] {
          build_thread = std::this_thread::get_id();
          released.wait();
          built = true;
          return std::string("list");
        },
        100000, "KEY1", true);
  };
  Open();
  Send("LIST\nNEXT\n");
  events_.WaitFor("line:LIST");
  release.set_value();
  const std::string expected = SealReply("list", "KEY1") + "\r\nnext\r\n";
  EXPECT_EQ(ReadExactly(expected.size()), expected);
  EXPECT_TRUE(built_before_next);
  EXPECT_NE(build_thread, handler_thread);
}

// A reply to be built later waits while the output of all connections is over its bound, and
// keeps the trimming of the largest holders going meanwhile; it is built once the output fits.
TEST_F(SessionTest, ReplyBuiltLaterWaitsWhileAllOutputIsOverItsBound) {
  std::atomic<bool> built{false};
  events_.on_line = [&](Connection& connection, std::string_view) {
    connection.SendSealedLater(
        [&] {
          built = true;
          return std::string("list");
        },
        100, "KEY1", false);
  };
  // Other connections fill the bound; the reply's own estimate takes it over.
  const size_t others = size_t{1} << 20;
  std::atomic<bool> trimming{false};
  budget_ = std::make_shared<OutputBudget>(others, [&] { trimming = true; });
  budget_->Add(others);
  Open();
  Send("LIST\n");
  ASSERT_TRUE(Eventually([&] { return session_->HeldBytes() > 0; }));
  trimming = false;
  EXPECT_TRUE(Eventually([&] { return trimming.load(); }));
  EXPECT_FALSE(built);
  budget_->Remove(others);
  EXPECT_EQ(ReadExactly(SealReply("list", "KEY1").size() + 2), SealReply("list", "KEY1") + "\r\n");
  EXPECT_TRUE(built);
}

}  // namespace
}  // namespace grevik
