/*
 * Runs a CommandListener on real loopback sockets and checks its bindings, its shutdown and its
 * bound on unsent output. Pool threads run the io_context and call the ConnectionEvents
 * subclasses, while the test thread acts as a blocking client. The two sides meet in counters
 * guarded by a mutex, with a condition variable to wait on. The listener has to be deactivated
 * before the work guard is released and the threads are joined.
 */
#include "server/command_listener.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <thread>

#include "server_process.h"

namespace grevik {
namespace {

using boost::asio::ip::tcp;

// Counts the connections that began and ended.
class CountingEvents : public ConnectionEvents {
 public:
  void IdTCPServerConnect(Connection&) override {
    // Callbacks arrive on pool threads while the test thread reads the counts, so each access
    // takes the mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    ++connected_;
    changed_.notify_all();
  }
  size_t RunLines(Connection&, std::span<const std::string_view> lines) override {
    // Reports the whole batch as run.
    return lines.size();
  }
  void IdTCPServerException(Connection&, const std::string&) override {}
  void IdTCPServerDisconnect(Connection&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++disconnected_;
  }

  void WaitConnected(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Gives up silently at the deadline, so a missing connection shows up as a failed check in the
    // test and not as a hang.
    changed_.wait_for(lock, testing::kDeadline, [&] { return connected_ >= n; });
  }
  int disconnected() {
    std::lock_guard<std::mutex> lock(mutex_);
    return disconnected_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int connected_ = 0;
  int disconnected_ = 0;
};

class CommandListenerTest : public ::testing::Test {
 protected:
  CommandListenerTest()
      : work_(boost::asio::make_work_guard(io_)), listener_(io_, events_, counters_) {
    // The threads start in the constructor's body, when all members are built. The work guard
    // keeps run() from returning while nothing is pending yet.
    for (auto& thread : pool_) thread = std::thread([this] { io_.run(); });
  }
  ~CommandListenerTest() override {
    // The order matters: with the guard still held, run() would not return and join() would block
    // forever. A test may already have deactivated the listener, or failed to activate it, so this
    // call also happens on an inactive one.
    listener_.Deactivate();
    work_.reset();
    for (auto& thread : pool_) thread.join();
  }

  tcp::socket ConnectTo(const tcp::endpoint& endpoint) {
    tcp::socket socket(client_io_);
    socket.connect(endpoint);
    return socket;
  }

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread pool_[2];
  CountingEvents events_;
  ServerCounters counters_;
  CommandListener listener_;
  // Serves the client sockets, which use blocking calls only, so no thread runs it.
  boost::asio::io_context client_io_;
};

TEST_F(CommandListenerTest, BindsEveryHostAtThePortAndDeactivationEndsEveryConnection) {
  // Both hosts must share one port known in advance, so port 0 would not do here.
  const int port = testing::FreeLoopbackPort();
  listener_.SetBindings("127.0.0.1,127.0.0.2", port);
  listener_.Activate();
  std::vector<tcp::endpoint> bound = listener_.LocalEndpoints();
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0], tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  EXPECT_EQ(bound[1], tcp::endpoint(boost::asio::ip::make_address("127.0.0.2"), port));

  tcp::socket first = ConnectTo(bound[0]);
  tcp::socket second = ConnectTo(bound[1]);
  // A client's connect can succeed in the kernel before the listener has accepted the connection;
  // without this wait, Deactivate could run before both were counted.
  events_.WaitConnected(2);
  listener_.Deactivate();
  // Read with no wait, so Deactivate must have delivered both disconnects by the time it returns.
  EXPECT_EQ(events_.disconnected(), 2);
  EXPECT_TRUE(listener_.LocalEndpoints().empty());

  std::string data;
  boost::system::error_code error;
  // Reads until an error ends it; eof means an orderly close, where a reset would give another
  // error.
  boost::asio::read(first, boost::asio::dynamic_buffer(data), error);
  EXPECT_EQ(error, boost::asio::error::eof);
  boost::system::error_code refused;
  tcp::socket(client_io_).connect(bound[0], refused);
  EXPECT_TRUE(refused);
}

TEST_F(CommandListenerTest, WithoutHostBindsAllIPv4Addresses) {
  // Port 0 lets the system choose a free port, so only its being nonzero can be checked below.
  listener_.SetBindings("", 0);
  listener_.Activate();
  std::vector<tcp::endpoint> bound = listener_.LocalEndpoints();
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0].address(), boost::asio::ip::address_v4::any());
  EXPECT_NE(bound[0].port(), 0);
}

TEST_F(CommandListenerTest, BusyPortFailsAndLeavesNoBindingOpen) {
  const int port = testing::FreeLoopbackPort();
  boost::asio::io_context io;
  // Occupies only the second address, so the first binding succeeds before the second one fails.
  tcp::acceptor occupant(
      io, {boost::asio::ip::make_address("127.0.0.2"), static_cast<unsigned short>(port)});
  listener_.SetBindings("127.0.0.1,127.0.0.2", port);
  try {
    listener_.Activate();
    FAIL() << "activated on a busy port";
  } catch (const std::runtime_error& e) {
    // The binding that failed is named: the second one.
    EXPECT_EQ(e.what(), "Could not bind socket. Address and port are already in use. (127.0.0.2:" +
                            std::to_string(port) + ")");
  }
  EXPECT_TRUE(listener_.LocalEndpoints().empty());
  // The first binding was given up again.
  tcp::acceptor again(
      io, {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
}

// Each line "BIG n" is answered with n bytes; records the connections that ended with an error.
class BigReplyEvents : public ConnectionEvents {
 public:
  void IdTCPServerConnect(Connection&) override {}
  size_t RunLines(Connection& connection, std::span<const std::string_view> lines) override {
    size_t ran = 0;
    for (std::string_view line : lines) {
      // The first line of a batch runs unconditionally; later ones only while the connection takes
      // more. If the second is refused, ran is already 2, so 1 is returned, the count of lines
      // really run.
      if (ran++ > 0 && !connection.TakesMoreLines()) return ran - 1;
      // Skips the four characters of "BIG " and parses the rest: "BIG 1000" sends a line of 1000
      // letters. The mutex is taken only after sending.
      connection.SendLine(std::string(std::stoul(std::string(line.substr(4))), 'r'));
      std::lock_guard<std::mutex> lock(mutex_);
      ++replies_;
      changed_.notify_all();
    }
    return ran;
  }
  void IdTCPServerException(Connection& connection, const std::string& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The peer's port identifies the client, as it equals the local port of that client's socket.
    failures_.push_back(std::to_string(connection.PeerPort()) + " " + message);
    changed_.notify_all();
  }
  void IdTCPServerDisconnect(Connection&) override {}

  // The failures once there are n of them, or n replies (or at the deadline).
  std::vector<std::string> WaitFor(size_t failures, int replies) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Both counts must be reached, so passing 0 for one of them waits on the other alone.
    changed_.wait_for(lock, testing::kDeadline,
                      [&] { return failures_.size() >= failures && replies_ >= replies; });
    return failures_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> failures_;
  int replies_ = 0;
};

// Past the bound on all unsent output, the connection holding the most is ended; one holding
// little stays.
TEST(CommandListenerOutputTest, ServerWideBoundEndsTheLargestHolder) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread thread([&io] { io.run(); });
  BigReplyEvents events;
  ServerCounters counters;
  {
    // The inner block destroys the listener while the io_context still has a running thread, and
    // before the events and counters it was given.
    CommandListener listener(io, events, counters);
    // 2 << 20 is 2,097,152 bytes; the 32,000,000-byte reply below is about fifteen times that.
    listener.SetOutputLimit(2 << 20);
    listener.SetBindings("127.0.0.1", 0);
    listener.Activate();
    boost::asio::io_context client_io;
    tcp::socket small(client_io);
    small.connect(listener.LocalEndpoints()[0]);
    tcp::socket large(client_io);
    large.connect(listener.LocalEndpoints()[0]);
    boost::asio::write(small, boost::asio::buffer(std::string("BIG 1000\n")));
    // Makes sure the small reply has been sent before the large one pushes the total past the
    // limit.
    events.WaitFor(0, 1);
    boost::asio::write(large, boost::asio::buffer(std::string("BIG 32000000\n")));  // never read
    const std::vector<std::string> failures = events.WaitFor(1, 2);
    // Exactly one failure shows that the small connection was not ended along with the large one.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], std::to_string(large.local_endpoint().port()) +
                               " Max unsent reply size of the server exceeded.");
    const auto deadline = std::chrono::steady_clock::now() + testing::kDeadline;
    // Polls because the total may fall only some time after the failure is reported.
    while (listener.output().Total() > 2 << 20 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LE(listener.output().Total(), 2 << 20);
    listener.Deactivate();
  }
  // Releasing the guard lets run() return once its work is done, so that join() can finish.
  work.reset();
  thread.join();
}

}  // namespace
}  // namespace grevik
