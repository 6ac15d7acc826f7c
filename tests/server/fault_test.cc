// The server under faults, end to end: clients that vanish together and connections that send
// garbage end only what is theirs.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/grevik_client.h"
#include "server_process.h"
#include "support/param_text.h"

namespace grevik {
namespace {

using testing::kDeadline;
using testing::ServerProcess;

// For n = 7: "&VERSION=2.3&COMPUTE=DESK-7&USER=u7", so each number gives a workstation and user of
// its own.
std::string Helo(int n) {
  return "&VERSION=2.3&COMPUTE=DESK-" + std::to_string(n) + "&USER=u" + std::to_string(n);
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  // Checked after each test: a server that does not stop with 0 fails the test even if its own
  // checks passed.
  void TearDown() override { EXPECT_EQ(server_.Stop(), 0); }

  std::unique_ptr<GrevikClient> Registered(int n) {
    auto client = std::make_unique<GrevikClient>();
    client->Connect("127.0.0.1", server_.port());
    std::optional<std::string> reply = client->Request("HELO", Helo(n), true);
    // A missing reply or a missing INT (read as -1) fails the test, but the client is returned all
    // the same, since ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(reply && GetInt(*reply, "INT", -1) > 0);
    return client;
  }

  // The LOCKS list of schema 0 as an observer without a record sees it.
  std::string LockList(GrevikClient& observer) {
    std::optional<std::string> reply = observer.Request("LOCK_LIST", "&SCHEMA=0", true);
    // The text for a missing reply is not empty, so WaitForNoLocks() cannot mistake silence for an
    // empty list.
    return reply ? GetStr(*reply, "STR") : "(no reply)";
  }

  // Polls the lock list until it is empty; false at the deadline.
  bool WaitForNoLocks(GrevikClient& observer) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      if (LockList(observer).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  ServerProcess server_;
};

TEST_F(FaultTest, LocksOfAHundredClientsThatVanishTogetherAreAllGone) {
  std::vector<std::unique_ptr<GrevikClient>> clients;
  for (int n = 1; n <= 100; ++n) {
    clients.push_back(Registered(n));
    std::optional<std::string> reply = clients.back()->Request(
        "LOCK", "&GroupScheduleID=" + std::to_string(n) + "&RoomScheduleID=1", true);
    ASSERT_TRUE(reply);
    // GoogleTest makes a new fixture, and so a new server, for each test; lock IDs therefore count
    // from 1, and client n gets lock n because the requests go one after another.
    ASSERT_EQ(GetInt(*reply, "INT", 0), n);
  }
  GrevikClient observer;
  observer.Connect("127.0.0.1", server_.port());
  // Shows that all the locks were there, so that the empty list below can only come from the
  // closed connections.
  ASSERT_EQ(ListCount(GetStr(LockList(observer), "LOCKS")), 100);

  for (auto& client : clients) client->Close();
  EXPECT_TRUE(WaitForNoLocks(observer));
  std::optional<std::string> connections = observer.Request("CONNECT_LIST", "", true);
  ASSERT_TRUE(connections);
  EXPECT_FALSE(HasKey(*connections, "STR"));
}

TEST_F(FaultTest, GarbageEndsOnlyItsOwnConnection) {
  std::unique_ptr<GrevikClient> holder = Registered(1);
  ASSERT_TRUE(holder->Request("LOCK", "&GroupScheduleID=5&RoomScheduleID=7", true));

  boost::asio::io_context io;
  const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                static_cast<unsigned short>(server_.port()));
  // The fixed seed gives the same bytes on every run. Each keeps the low 8 bits of a number, so
  // line feeds turn up among them too, about 156 in 40000.
  std::mt19937 random(7);
  std::string noise(40000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::vector<std::string> garbage = {
      noise,                             // binary bytes
      std::string(20000, 'A'),           // no line feed at all
      "PING &RID=1\nPING &RID=2&TIME=",  // a line cut off, then a half-closed socket
  };
  for (const std::string& bytes : garbage) {
    boost::asio::ip::tcp::socket socket(io);
    socket.connect(endpoint);
    boost::system::error_code error;
    // The server may close while bytes are still on their way, so errors of the write and the
    // shutdown are passed over; the read below overwrites them and alone decides.
    boost::asio::write(socket, boost::asio::buffer(bytes), error);
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, error);
    // The server ends the connection: reading runs into its end.
    std::string rest;
    boost::asio::read(socket, boost::asio::dynamic_buffer(rest), error);
    // Closing a socket with unread input can send a reset instead of an orderly end, so either one
    // counts as ended.
    EXPECT_TRUE(error == boost::asio::error::eof || error == boost::asio::error::connection_reset)
        << error.message();
  }

  std::optional<std::string> pong = holder->Request("PING", "", true);
  ASSERT_TRUE(pong);
  EXPECT_EQ(GetStr(*pong, "STR"), "PONG");
  GrevikClient observer;
  observer.Connect("127.0.0.1", server_.port());
  // Exactly the holder's lock is left: it survived, and the garbage added none.
  EXPECT_EQ(ListCount(GetStr(LockList(observer), "LOCKS")), 1);
}

}  // namespace
}  // namespace grevik
