#include "client/grevik_client.h"

#include <gtest/gtest.h>

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <functional>
#include <future>
#include <istream>
#include <thread>

#include "protocol/fake_connection.h"
#include "protocol/reply.h"
#include "protocol/sealing.h"
#include "support/param_text.h"

namespace grevik {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

// The server side of one loopback connection, scripted by the test on its own thread.
class Peer {
 public:
  explicit Peer(tcp::socket socket) : socket_(std::move(socket)) {}

  std::string ReadLine() {
    asio::read_until(socket_, input_, '\n');
    std::istream stream(&input_);
    std::string line;
    std::getline(stream, line);
    return line;
  }
  void Write(std::string_view data) { asio::write(socket_, asio::buffer(data)); }
  // A reply as the server seals it: under the request's RID and TIME, CR LF at the end.
  void Reply(std::string_view text, std::string_view request) {
    Write(SealReply(text, ReplyKeyText(request)) + "\r\n");
  }
  void ReplyInt(int64_t n, std::string_view request) {
    RunRequest(state_, connection_, "", request,
               [&](const Request& r) { Reply(IntReplyText(n, r), request); });
  }
  void ReplyStr(std::string_view s, std::string_view request) {
    RunRequest(state_, connection_, "", request,
               [&](const Request& r) { Reply(StrReplyText(s, r), request); });
  }
  void Close() { socket_.close(); }

 private:
  ServerState state_;  // only for building replies
  FakeConnection connection_;
  tcp::socket socket_;
  asio::streambuf input_;
};

class FakeServer {
 public:
  // Port 0 lets the system pick a free port. The acceptor listens from here on, so a client can
  // connect before the thread reaches accept.
  FakeServer() : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {}
  ~FakeServer() {
    // Destroying a joinable std::thread would end the program. A server that never ran Serve has
    // no thread to join.
    if (thread_.joinable()) thread_.join();
  }

  int port() const { return acceptor_.local_endpoint().port(); }

  // Accepts one connection and runs the script on it; failures land in the test.
  void Serve(std::function<void(Peer&)> script) {
    thread_ = std::thread([this, script = std::move(script)] {
      try {
        tcp::socket socket(io_);
        acceptor_.accept(socket);
        Peer peer(std::move(socket));
        script(peer);
      } catch (const std::exception& error) {
        // An exception leaving the thread's function would terminate the whole test program, so it
        // is recorded as a failure instead.
        ADD_FAILURE() << "server side: " << error.what();
      }
    });
  }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// The request text of a plain command line.
std::string RequestOf(std::string_view line) {
  // "PING &X=1" gives "&X=1". Without a space, npos + 1 wraps to 0 and the whole line is returned.
  return std::string(line.substr(line.find(' ') + 1));
}

TEST(GrevikClientTest, PlainRequestsCarryARunningRidAndOpenTheirReplies) {
  FakeServer server;
  std::vector<std::string> lines;
  server.Serve([&](Peer& peer) {
    for (int i = 0; i < 2; ++i) {
      std::string line = peer.ReadLine();
      lines.push_back(line);
      peer.ReplyStr("PONG", RequestOf(line));
    }
  });
  GrevikClient client;
  client.Connect("127.0.0.1", server.port());
  std::optional<std::string> first = client.Request("PING", "", false);
  std::optional<std::string> second = client.Request("PING", "&X=a b", false);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(GetStr(*first, "STR"), "PONG");
  EXPECT_EQ(GetInt(*first, "RID", 0), 1);
  EXPECT_EQ(GetInt(*second, "RID", 0), 2);
  EXPECT_EQ(GetStr(*second, "X"), "a b");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("PING &RID=1&TIME=")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("PING &X=a b&RID=2&TIME=")) << lines[1];
  // The value of TIME changes from run to run, so its length is checked instead: 14 characters, as
  // in 20240305140709.
  EXPECT_EQ(lines[1].size(), std::string("PING &X=a b&RID=2&TIME=").size() + 14);
}

TEST(GrevikClientTest, CallerRidAndTimeAreKeptAndKeyTheReply) {
  FakeServer server;
  std::string line;
  server.Serve([&](Peer& peer) {
    line = peer.ReadLine();
    peer.ReplyInt(7, RequestOf(line));
  });
  GrevikClient client;
  client.Connect("localhost", server.port());
  std::optional<std::string> reply = client.Request("HELO", "RID=abc&TIME=5&VERSION=2.3", false);
  // An exact match shows that no second RID or TIME was appended and that the missing leading &
  // was not added.
  EXPECT_EQ(line, "HELO RID=abc&TIME=5&VERSION=2.3");
  ASSERT_TRUE(reply);
  EXPECT_EQ(GetInt(*reply, "INT", 0), 7);
  EXPECT_EQ(GetInt(*reply, "RID", -1), 0);  // the server reads an unreadable RID as 0
}

TEST(GrevikClientTest, EncipheredLinesOpenWithTheCommandKey) {
  for (std::string key : {"", "PELLARO", "TAVRINK"}) {
    FakeServer server;
    std::string line;
    server.Serve([&](Peer& peer) {
      line = peer.ReadLine();
      std::string opened = OpenCommandLine(line, key.empty() ? "PELLARO" : key);
      // The reply is keyed by the opened request's RID and TIME, not by the command key, so the
      // line must be opened first.
      peer.ReplyStr("PONG", RequestOf(opened));
    });
    GrevikClient client;
    // Without this call the client has to use its default key, which must be the one the server
    // side falls back on above.
    if (!key.empty()) client.set_command_key(key);
    client.Connect("127.0.0.1", server.port());
    // Send returns the request text, which ReadReply needs to derive the key of the reply.
    std::string request = client.Send("PING", "&RID=9&TIME=20240305140709", true);
    std::optional<std::string> reply = client.ReadReply(request, 5s);
    ASSERT_TRUE(reply) << key;
    EXPECT_EQ(GetStr(*reply, "STR"), "PONG") << key;
    EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF"), std::string::npos) << line;
    std::string plain = "PING &RID=9&TIME=20240305140709";
    // Commands and replies share one sealing and differ in the key. The fixed RID and TIME make
    // the expected line computable.
    EXPECT_EQ(line, SealReply(plain, key.empty() ? "PELLARO" : key)) << key;
  }
}

// What Exchange reads for each kind of command; EXTRA after the replies proves that it
// read no further than the protocol promises.
TEST(GrevikClientTest, ExchangeReadsTheRepliesTheCommandGets) {
  const struct {
    std::string command;
    std::vector<int> ints;  // INT replies the server sends; a negative refusal adds a STR
    std::size_t expected;
  } cases[] = {
      {"LOCK", {-7}, 2}, {"lock2", {-3}, 2},    {"UPDLOCK2", {-1}, 2},
      {"LOCK", {5}, 1},  {"HELO", {-1}, 1},     {"PING", {0}, 1},
      {"UNLOCK", {}, 0}, {"CHANGE_ALL", {}, 0}, {"BYE", {}, 0},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.Serve([&](Peer& peer) {
      std::string request = RequestOf(peer.ReadLine());
      for (int n : c.ints) {
        peer.ReplyInt(n, request);
        // A refusal is two replies for commands that name the holder: LOCK with -7 gets the INT
        // and then a STR, while HELO with -1 gets the INT alone.
        if (n < 0 && CommandRefusesWithHolder(c.command)) {
          peer.ReplyStr("&ID=3&COMPNAME=RECEPTION-2", request);
        }
      }
      peer.Write("EXTRA\r\n");
    });
    GrevikClient client;
    client.Connect("127.0.0.1", server.port());
    std::vector<std::string> replies = client.Exchange(c.command, "&Schema=1", false);
    ASSERT_EQ(replies.size(), c.expected) << c.command;
    if (!c.ints.empty()) {
      EXPECT_EQ(GetInt(replies[0], "INT", 0), c.ints[0]) << c.command;
    }
    if (c.expected == 2) {
      // The holder's fields are a parameter text nested in STR, so they are read in two steps.
      EXPECT_EQ(GetStr(GetStr(replies[1], "STR"), "COMPNAME"), "RECEPTION-2") << c.command;
    }
    EXPECT_EQ(client.ReadRawLine(5s), "EXTRA") << c.command;
  }
}

TEST(GrevikClientTest, SilenceIsNotAClosedConnection) {
  FakeServer server;
  // The two promises pace the threads: the rest of the line is held back until the client has
  // timed out, and the close until it has read the line.
  std::promise<void> timed_out;
  std::promise<void> read_line;
  server.Serve([&](Peer& peer) {
    peer.Write("ABC");
    timed_out.get_future().wait();
    peer.Write("DEF\r\nG");
    read_line.get_future().wait();
    peer.Close();
  });
  GrevikClient client;
  client.Connect("127.0.0.1", server.port());
  EXPECT_EQ(client.ReadRawLine(20ms), std::nullopt);
  timed_out.set_value();
  EXPECT_EQ(client.ReadRawLine(5s), "ABCDEF");  // the bytes before the timeout are kept
  read_line.set_value();
  // The lone G has no line end when the connection closes; it must not be returned as a line.
  EXPECT_THROW(client.ReadRawLine(5s), ConnectionClosed);
}

TEST(GrevikClientTest, ConnectionFailuresAreClientErrors) {
  GrevikClient client;
  EXPECT_THROW(client.Send("PING", "", false), ClientError);
  int port;
  {
    // Takes a free port and gives it up at the end of the block, which leaves a port number with
    // no listener behind it.
    FakeServer closed;
    port = closed.port();
  }
  try {
    client.Connect("127.0.0.1", port);
    FAIL() << "connected to a closed port";
  } catch (const ClientError& error) {
    EXPECT_NE(std::string(error.what()).find("127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(client.IsOpen());
}

}  // namespace
}  // namespace grevik
