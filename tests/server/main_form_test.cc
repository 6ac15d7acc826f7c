// The main object's command server, end to end against a running grevik.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <string>
#include <vector>

#include "client/grevik_client.h"
#include "protocol/reply.h"
#include "protocol/sealing.h"
#include "server_process.h"
#include "support/param_text.h"

namespace grevik {
namespace {

using testing::kServerLog;
using testing::ServerProcess;

constexpr char kHelo[] = "&VERSION=2.3&COMPUTE=RECEPTION-2&USER=anna&PROJECT=3&MODULE=5";

class MainFormTest : public ::testing::Test {
 protected:
  // Lists BAD-PC for the black list test. The other tests of this fixture register as RECEPTION-2
  // or not at all, so the entry doesn't touch them.
  MainFormTest() : server_("[PellaroBlackList]\r\nBAD-PC=1\r\n") {}

  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  // gtest calls this even after a failed ASSERT in SetUp, so the stop is tried only when there is
  // a process to stop.
  void TearDown() override {
    if (server_.pid() > 0) {
      EXPECT_EQ(server_.Stop(), 0);
    }
  }

  void Connect(GrevikClient& client) { client.Connect("127.0.0.1", server_.port()); }

  // A raw socket for byte-level cases.
  boost::asio::ip::tcp::socket RawConnection() {
    // The socket refers to io_, so it must not outlive the fixture. Tests keep it in a local
    // variable.
    boost::asio::ip::tcp::socket socket(io_);
    socket.connect(
        {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server_.port())});
    return socket;
  }

  // One line from the server, CR LF removed; empty when it closed the connection instead.
  static std::string ReadLine(boost::asio::ip::tcp::socket& socket) {
    // The buffer is local, so bytes that arrive after the first newline are lost with it. That
    // suits tests that read one reply per connection.
    std::string buffer;
    boost::system::error_code error;
    size_t size = boost::asio::read_until(socket, boost::asio::dynamic_buffer(buffer), '\n', error);
    if (error) return {};
    // The size includes the newline: for "AB\r\n" it is 4, and 4 - 2 leaves "AB".
    return buffer.substr(0, size - 2);
  }

  ServerProcess server_;
  boost::asio::io_context io_;
};

TEST_F(MainFormTest, PingRepliesSealedUnderTheRequestsRidAndTime) {
  auto socket = RawConnection();
  boost::asio::write(socket, boost::asio::buffer(std::string("PING &RID=1&TIME=2\r\n")));
  std::string line = ReadLine(socket);
  ASSERT_FALSE(line.empty());
  std::string reply = OpenCommandLine(line, ReplyKeyText("&RID=1&TIME=2"));
  // The reply repeats the RID but carries a TIME of its own: 14 characters where the request had
  // "2". The key still comes from the request's values.
  EXPECT_EQ(reply.rfind("&RID=1&TIME=", 0), 0u) << reply;
  EXPECT_EQ(GetStr(reply, "STR"), "PONG");
  EXPECT_EQ(GetStr(reply, "TIME").size(), 14u);

  GrevikClient client;
  Connect(client);
  std::optional<std::string> enciphered = client.Request("PING", "&RID=7&TIME=8", true);
  ASSERT_TRUE(enciphered);
  EXPECT_EQ(GetStr(*enciphered, "STR"), "PONG");
  EXPECT_EQ(GetInt(*enciphered, "RID", 0), 7);
  // The enciphered line ran its command, then stayed unmatched as raw text.
  EXPECT_TRUE(server_.WaitForText(kServerLog, "IdTCPServerNoCommandHandler AData="));
}

TEST_F(MainFormTest, HeloRegistersAndWritesTheTrafficFile) {
  GrevikClient client;
  Connect(client);
  std::optional<std::string> reply = client.Request("HELO", kHelo, true);
  ASSERT_TRUE(reply);
  // A fresh server gives its first client the number 1. The traffic file's name reads as the
  // computer name RECEPTION-2 followed by 0001, not as a number 20001.
  EXPECT_EQ(GetInt(*reply, "INT", 0), 1);
  ASSERT_TRUE(client.Request("PING", "", true));

  // In the server's working folder; the HELO line itself came before the record existed.
  EXPECT_TRUE(server_.WaitForText("LOGS/RECEPTION-20001.log", "STR=PONG"));
  // The PONG is already in the file, so the earlier HELO reply and the PING line can be looked for
  // without waiting.
  std::string traffic = server_.FileText("LOGS/RECEPTION-20001.log");
  EXPECT_NE(traffic.find("OUT=&INT=1&RID="), std::string::npos) << traffic;
  EXPECT_NE(traffic.find(" IN=PING &RID="), std::string::npos) << traffic;
}

// A registered workstation's long list is built after its command, off the lock, yet its
// traffic line keeps its place and counter: after the question, before the next line's, with
// the reply text whole, as when it was built at once.
TEST_F(MainFormTest, LongListKeepsItsPlaceInTheTrafficFile) {
  GrevikClient client;
  Connect(client);
  ASSERT_TRUE(client.Request("HELO", kHelo, true));
  for (int i = 1; i <= 60; ++i) {
    ASSERT_TRUE(client.Request("LOCK2",
                               "&Int1=1&Int2=" + std::to_string(i) +
                                   "&Schema=1&Date1=1&Date2=2&ParamStr=" + std::string(400, '\r'),
                               true));
  }
  const std::string list = "&SCHEMA=1&RID=900&TIME=1";
  const std::string ping = "&RID=901&TIME=2";
  client.SendLater("LOCK2_LIST", list, true);
  client.Send("PING", ping, true);
  const std::optional<std::string> reply = client.ReadReply(list, GrevikClient::Timeout(5000));
  ASSERT_TRUE(reply);
  ASSERT_GT(reply->size(), size_t{16384});
  ASSERT_TRUE(client.ReadReply(ping, GrevikClient::Timeout(5000)));

  ASSERT_TRUE(server_.WaitForText("LOGS/RECEPTION-20001.log", "STR=PONG"));
  const std::string traffic = server_.FileText("LOGS/RECEPTION-20001.log");
  const size_t asked = traffic.find(" IN=LOCK2_LIST " + list + "\r\n");
  ASSERT_NE(asked, std::string::npos);
  std::vector<std::string> lines;
  for (size_t begin = traffic.rfind('\n', asked) + 1, end; begin < traffic.size();
       begin = end + 2) {
    end = traffic.find("\r\n", begin);
    lines.push_back(traffic.substr(begin, end - begin));
  }
  ASSERT_EQ(lines.size(), 4u);
  const auto counter = [](const std::string& line) {
    return std::stoll(line.substr(line.find("> ") + 2, 8));
  };
  const auto text = [](const std::string& line) { return line.substr(line.find("> ") + 11); };
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(counter(lines[i]), counter(lines[0]) + i);
  EXPECT_EQ(text(lines[1]), "OUT=" + EscapeControlChars(*reply));
  EXPECT_EQ(text(lines[2]), " IN=PING " + ping);
  EXPECT_TRUE(text(lines[3]).starts_with("OUT=&RID=901&TIME=")) << lines[3];
}

TEST_F(MainFormTest, ByeClosesTheConnectionWithoutReply) {
  GrevikClient client;
  Connect(client);
  ASSERT_TRUE(client.Request("HELO", kHelo, false));
  // Send doesn't wait for an answer. ReadRawLine would return a reply if there were one, so
  // ConnectionClosed shows that none came before the close.
  client.Send("BYE", "", false);
  EXPECT_THROW(client.ReadRawLine(testing::kDeadline), ConnectionClosed);
  EXPECT_TRUE(server_.WaitForText(kServerLog, "***** DISCONNECT ***** <anna(RECEPTION-2)>"));
}

TEST_F(MainFormTest, BlackListedClientIsClosedOnItsNextCommand) {
  GrevikClient client;
  Connect(client);
  std::optional<std::string> reply =
      client.Request("HELO", "&VERSION=2.3&COMPUTE=BAD-PC&USER=eve", false);
  ASSERT_TRUE(reply);
  // Registration itself succeeds, with a normal identifier. The black list takes effect on the
  // PING, which gets no reply.
  EXPECT_EQ(GetInt(*reply, "INT", 0), 1);
  client.Send("PING", "", false);
  EXPECT_THROW(client.ReadRawLine(testing::kDeadline), ConnectionClosed);
  EXPECT_TRUE(
      server_.WaitForText(kServerLog, ">>>>> Disconnect while client 127.0.0.1 in blacklist"));
}

TEST_F(MainFormTest, LineOf16384BytesIsServedAndOneMoreByteEndsTheConnection) {
  // The size leaves out the newline, which the callers add: the limit applies to the 16384 bytes
  // before it. A size below the prefix's length would cut the command itself.
  auto LineOfSize = [](size_t size) {
    std::string line = "PING &RID=5&TIME=6&PAD=";
    line.resize(size, 'x');
    return line;
  };
  auto longest = RawConnection();
  boost::asio::write(longest, boost::asio::buffer(LineOfSize(16384) + "\n"));
  std::string line = ReadLine(longest);
  // The reply key is the request's RID followed by its TIME, here 5 and 6. The padding has no part
  // in it.
  EXPECT_EQ(GetStr(OpenCommandLine(line, "56"), "STR"), "PONG");

  // A second connection, because the line that is too long ends the one it arrives on.
  auto too_long = RawConnection();
  boost::asio::write(too_long, boost::asio::buffer(LineOfSize(16385) + "\n"));
  EXPECT_EQ(ReadLine(too_long), "");
  EXPECT_TRUE(server_.WaitForText(kServerLog, "Exception.Message  =Max line length exceeded."));
}

TEST(MainFormSettingsTest, CommandKeySettingOpensEncipheredLines) {
  ServerProcess server("CommandKey=OTHERKY\r\n");
  ASSERT_TRUE(server.Start());
  GrevikClient client;
  client.Connect("127.0.0.1", server.port());
  client.set_command_key("OTHERKY");
  EXPECT_TRUE(client.Request("PING", "", true));
  // Under the default key the line opens to nothing: the next reply answers the plain PING.
  client.set_command_key("PELLARO");
  // This line gets no reply, so the next one read must carry RID 10. Had the server opened it, the
  // reply with RID 9 would come first and the check below would fail.
  client.Send("PING", "&RID=9", true);
  std::optional<std::string> reply = client.Request("PING", "&RID=10", false);
  ASSERT_TRUE(reply);
  EXPECT_EQ(GetInt(*reply, "RID", 0), 10);
  EXPECT_EQ(server.FileText(kServerLog).find("OTHERKY"), std::string::npos);
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(MainFormTest, StopDisconnectsOpenClients) {
  GrevikClient client;
  Connect(client);
  ASSERT_TRUE(client.Request("HELO", kHelo, false));
  // Stopping first lets the server finish its log before the order of the two entries is compared:
  // clients are disconnected while the instance mutex is still held.
  EXPECT_EQ(server_.Stop(), 0);
  EXPECT_THROW(client.ReadRawLine(testing::kDeadline), ConnectionClosed);
  std::string log = server_.FileText(kServerLog);
  EXPECT_LT(log.find("***** DISCONNECT ***** <anna(RECEPTION-2)>"),
            log.find("Release Mutex: Name="));
}

}  // namespace
}  // namespace grevik
