/*
 * Runs an AcceptLoop on a background thread and connects real loopback sockets to it. That thread
 * drives io_, where the fixture's callbacks store an accepted socket or count a failure, while the
 * test thread watches the atomic counters through WaitUntil. Clients make blocking calls on
 * client_io_, which no thread runs. Tear-down closes the loop, releases the work guard and joins
 * the thread, in that order.
 */
#include "platform/accept_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <chrono>
#include <thread>
#include <vector>

namespace grevik {
namespace {

using boost::asio::ip::tcp;
using namespace std::chrono_literals;

// Polls until done() holds; the bound only keeps a broken build from hanging.
template <typename Done>
bool WaitUntil(Done done) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(1ms)) {
    if (done()) return true;
  }
  return false;
}

class AcceptLoopTest : public ::testing::Test {
 protected:
  AcceptLoopTest() {
    thread_ = std::thread([this] { io_.run(); });
  }
  ~AcceptLoopTest() override {
    loop_.Close();
    // With the loop closed and the guard gone, run() has no work left and returns; with the guard
    // still held, join would wait forever.
    work_.reset();
    thread_.join();
  }

  // A blocking client connection to endpoint.
  tcp::socket Connect(const tcp::endpoint& endpoint) {
    tcp::socket socket(client_io_);
    socket.connect(endpoint);
    return socket;
  }

  boost::asio::io_context io_;
  boost::asio::io_context client_io_;
  // Keeps run() from returning while the loop has nothing open.
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{
      boost::asio::make_work_guard(io_)};
  std::atomic<int> accepted_{0};
  std::atomic<int> failed_{0};
  std::vector<tcp::socket> sockets_;  // io_ thread only, until Close
  AcceptLoop loop_{io_,
                   [this](tcp::socket socket) {
                     // Stored before it is counted, so the socket is in place once a test sees the
                     // new count.
                     sockets_.push_back(std::move(socket));
                     ++accepted_;
                   },
                   [this](const boost::system::error_code&) { ++failed_; }};
  std::thread thread_;
};

TEST_F(AcceptLoopTest, AcceptsOnEveryBindingUntilClosed) {
  // Port 0 makes the system pick a free port, so naming the endpoint twice gives two bindings on
  // different ports.
  const tcp::endpoint any_port(boost::asio::ip::make_address("127.0.0.1"), 0);
  loop_.Open({any_port, any_port});
  ASSERT_TRUE(loop_.IsOpen());
  std::vector<tcp::endpoint> bound = loop_.LocalEndpoints();
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_NE(bound[0].port(), 0);
  EXPECT_NE(bound[0].port(), bound[1].port());

  tcp::socket first = Connect(bound[0]);
  tcp::socket second = Connect(bound[1]);
  EXPECT_TRUE(WaitUntil([&] { return accepted_ == 2; }));

  loop_.Close();
  EXPECT_FALSE(loop_.IsOpen());
  EXPECT_TRUE(loop_.LocalEndpoints().empty());
  tcp::socket refused(client_io_);
  boost::system::error_code error;
  refused.connect(bound[0], error);
  EXPECT_EQ(error, boost::asio::error::connection_refused);
  EXPECT_EQ(accepted_, 2);
}

TEST_F(AcceptLoopTest, FailedOpenLeavesNoBindingOpen) {
  const tcp::endpoint any_port(boost::asio::ip::make_address("127.0.0.1"), 0);
  loop_.Open({any_port});
  const tcp::endpoint taken = loop_.LocalEndpoints().at(0);
  AcceptLoop second(io_, [](tcp::socket) {});
  // The same port on another loopback address is a separate endpoint and can be bound.
  const tcp::endpoint free_port(boost::asio::ip::make_address("127.0.0.2"), taken.port());
  // The first binding opens, the second is taken: neither stays.
  EXPECT_THROW(second.Open({free_port, taken}), boost::system::system_error);
  EXPECT_FALSE(second.IsOpen());
  // Binding free_port again works only if the failed Open released it.
  second.Open({free_port});
  EXPECT_TRUE(second.IsOpen());
}

TEST_F(AcceptLoopTest, AcceptFailingForWantOfDescriptorsIsReportedAndRetried) {
  loop_.Open({tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)});
  const tcp::endpoint endpoint = loop_.LocalEndpoints().at(0);
  // One accept beforehand, so that the sanitizers have seen these types while they can still
  // open descriptors of their own.
  tcp::socket first = Connect(endpoint);
  ASSERT_TRUE(WaitUntil([&] { return accepted_ == 1; }));
  tcp::socket client(client_io_);
  // The socket takes its descriptor now, while there still are some; the connect below needs no
  // new one.
  client.open(tcp::v4());
  // Use up the descriptors under a lowered limit, so that the accept fails.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> filler;
  // Opens until the limit refuses, which leaves no descriptor for the accept.
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
  // The system completes the connection in the listen queue, so this succeeds without an accept.
  client.connect(endpoint);
  const bool failed = WaitUntil([&] { return failed_ >= 1; });
  // With descriptors free again, the connection that is still waiting can be accepted on a retry,
  // without a new connect.
  for (int fd : filler) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(failed);
  EXPECT_EQ(accepted_, 1);
  EXPECT_TRUE(WaitUntil([&] { return accepted_ == 2; }));
}

}  // namespace
}  // namespace grevik
