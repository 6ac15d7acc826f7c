#include "server/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "protocol/sealing.h"
#include "server/long_reply.h"
#include "server_process.h"

namespace grevik {
namespace {

using boost::asio::ip::tcp;
using Events = std::vector<std::string>;

// Records the events as texts; a test may add a line handler.
class FakeEvents : public ConnectionEvents {
 public:
  std::function<void(Connection&, std::string_view)> on_line;
  bool record_turns = false;  // each execute event as "turn"

  void IdTCPServerConnect(Connection&) override { Record("connect"); }
  void IdTCPServerExecute(Connection& connection, LineSource& lines) override {
    if (record_turns) Record("turn");
    for (std::string_view line; lines.NextLine(&line);) {
      if (on_line) on_line(connection, line);
      Record("line:" + std::string(line));
    }
  }
  void IdTCPServerException(Connection&, const std::string& message) override {
    Record("exception:" + message);
  }
  void IdTCPServerDisconnect(Connection&) override { Record("disconnect"); }

  // The events once the given one has happened (or at the deadline).
  Events WaitFor(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, testing::kDeadline, [&] {
      return std::find(events_.begin(), events_.end(), event) != events_.end();
    });
    return events_;
  }

 private:
  void Record(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Events events_;
};

class SessionTest : public ::testing::Test {
 protected:
  SessionTest()
      : work_(boost::asio::make_work_guard(io_)),
        acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}),
        peer_(peer_io_) {
    for (auto& thread : pool_) thread = std::thread([this] { io_.run(); });
  }

  ~SessionTest() override {
    boost::system::error_code ignored;
    peer_.close(ignored);
    if (session_) {
      session_->Close();
      events_.WaitFor("disconnect");
      session_.reset();
    }
    DrainLongReplyWork();
    work_.reset();
    for (auto& thread : pool_) thread.join();
  }

  void Open() {
    peer_.connect(acceptor_.local_endpoint());
    tcp::socket socket(boost::asio::make_strand(io_));
    acceptor_.accept(socket);
    session_ = std::make_shared<Session>(std::move(socket), events_, nullptr, budget_);
    session_->Start();
  }

  void Send(const std::string& bytes) { boost::asio::write(peer_, boost::asio::buffer(bytes)); }

  // The next size bytes the server sends (fewer if it closes first).
  std::string ReadExactly(size_t size) {
    std::string data;
    boost::system::error_code error;
    boost::asio::read(peer_, boost::asio::dynamic_buffer(data), boost::asio::transfer_exactly(size),
                      error);
    return data;
  }

  // Everything the server sends until it closes the connection.
  std::string ReadToEnd() {
    std::string data;
    boost::system::error_code error;
    boost::asio::read(peer_, boost::asio::dynamic_buffer(data), error);
    return data;
  }

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread pool_[2];
  tcp::acceptor acceptor_;
  boost::asio::io_context peer_io_;
  tcp::socket peer_;
  FakeEvents events_;
  std::shared_ptr<OutputBudget> budget_ = std::make_shared<OutputBudget>(int64_t{1} << 40, nullptr);
  std::shared_ptr<Session> session_;
};

// Waits until the condition holds or the deadline passes.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + testing::kDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A text of every byte value, so that a slip of the slices shows.
std::string VariedText(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + i * 7 % 61);
  return text;
}

TEST_F(SessionTest, HandlesLinesInOrderWithoutOneCarriageReturnAndSkipsEmptyLines) {
  Open();
  EXPECT_EQ(session_->PeerIP(), "127.0.0.1");
  EXPECT_EQ(session_->PeerPort(), peer_.local_endpoint().port());
  Send("A\r\n\r\n\nB\nC\r\r\n");
  EXPECT_EQ(events_.WaitFor("line:C\r"), (Events{"connect", "line:A", "line:B", "line:C\r"}));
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
  peer_.shutdown(tcp::socket::shutdown_send);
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

// A reply queued with SendSealedLater is built on the strand after the turn's handlers, sealed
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
