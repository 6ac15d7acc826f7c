// The server under overload, end to end: a client that never reads its replies holds up only
// itself, and a log that cannot grow costs log lines, never a request.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "client/grevik_client.h"
#include "protocol/reply.h"
#include "protocol/sealing.h"
#include "server_process.h"
#include "support/date_time.h"
#include "support/param_text.h"

namespace grevik {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;
using testing::kDeadline;
using testing::kServerLog;
using testing::ServerProcess;

constexpr char kOutputTooLarge[] = "Max unsent reply size exceeded.";

std::string Helo(const std::string& computer) {
  return "&VERSION=2.3&COMPUTE=" + computer + "&USER=" + computer;
}

// A request text as a client sends it; its reply is sealed under its RID and TIME.
std::string RequestText(int64_t rid, const std::string& params) {
  return SetDateTime(SetInt(params, "RID", rid), "TIME", Now());
}

// Connects and registers; the client identifier, or 0 when HELO was not answered.
int Register(GrevikClient& client, int port, const std::string& computer) {
  client.Connect("127.0.0.1", port);
  std::optional<std::string> reply = client.Request("HELO", Helo(computer), true, kDeadline);
  return reply ? GetInt(*reply, "INT", 0) : 0;
}

// A client that writes requests and leaves the replies unread until asked. Its receive buffer
// is small, so little of what it does not read waits on its side. Every wait ends at kDeadline.
class SilentClient {
 public:
  explicit SilentClient(int port) : socket_(io_) {
    socket_.open(asio::ip::tcp::v4());
    socket_.set_option(asio::socket_base::receive_buffer_size(4096));
    socket_.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  }

  // Writes the bytes; the error that stopped the writing, timed_out at the deadline.
  error_code Write(const std::string& bytes) {
    error_code result = asio::error::would_block;
    asio::async_write(socket_, asio::buffer(bytes),
                      [&](const error_code& error, size_t) { result = error; });
    Run();
    return result;
  }

  // The next line without its CR LF; nullopt when it did not come.
  std::optional<std::string> ReadLine() {
    error_code result = asio::error::would_block;
    size_t length = 0;
    asio::async_read_until(socket_, asio::dynamic_buffer(buffer_), '\n',
                           [&](const error_code& error, size_t n) {
                             result = error;
                             length = n;
                           });
    Run();
    if (result) return std::nullopt;
    std::string line = buffer_.substr(0, length - 1);
    buffer_.erase(0, length);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // Sends "command request" and opens the reply; empty when none came.
  std::string Request(const std::string& command, const std::string& params) {
    const std::string request = RequestText(++rid_, params);
    if (Write(command + " " + request + "\n")) return "";
    std::optional<std::string> line = ReadLine();
    return line ? OpenCommandLine(*line, ReplyKeyText(request)) : "";
  }

  // Reads and drops everything up to the connection's end; the error that ended it.
  error_code ReadToEnd() {
    error_code result = asio::error::would_block;
    asio::async_read(socket_, asio::dynamic_buffer(buffer_),
                     [&](const error_code& error, size_t) { result = error; });
    Run();
    return result;
  }

  int64_t next_rid() { return ++rid_; }

 private:
  // Runs the pending operation, cancelled at the deadline.
  void Run() {
    io_.restart();
    io_.run_for(kDeadline);
    if (io_.stopped()) return;
    error_code ignored;
    socket_.cancel(ignored);
    io_.run();
  }

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  std::string buffer_;
  int64_t rid_ = 0;
};

class OverloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    ASSERT_GT(Register(reader_, server_.port(), "READER"), 0);
  }
  void TearDown() override { EXPECT_EQ(server_.Stop(), 0); }

  // The reader's round trips and a lock taken, released and taken again: every reply comes.
  void ExpectReaderServed() {
    for (int i = 0; i < 200; ++i) {
      std::optional<std::string> pong = reader_.Request("PING", "", true, kDeadline);
      ASSERT_TRUE(pong) << "round trip " << i;
      ASSERT_EQ(GetStr(*pong, "STR"), "PONG");
    }
    const std::string keys = "&GroupScheduleID=1&RoomScheduleID=1";
    std::optional<std::string> lock = reader_.Request("LOCK", keys, true, kDeadline);
    ASSERT_TRUE(lock);
    const int id = GetInt(*lock, "INT", 0);
    ASSERT_GT(id, 0);
    reader_.Send("UNLOCK", "&ItemID=" + std::to_string(id), true);
    // A lock still held would refuse this one.
    std::optional<std::string> again = reader_.Request("LOCK", keys, true, kDeadline);
    ASSERT_TRUE(again);
    EXPECT_GT(GetInt(*again, "INT", 0), id);
    reader_.Send("UNLOCK", keys, true);
  }

  ServerProcess server_;
  GrevikClient reader_;
};

TEST_F(OverloadTest, UnreadRepliesBelowTheLimitWaitForTheirReader) {
  SilentClient silent(server_.port());
  ASSERT_GT(GetInt(silent.Request("HELO", Helo("SILENT")), "INT", 0), 0);
  const std::string held = "&GroupScheduleID=900&RoomScheduleID=1";
  const int held_id = GetInt(silent.Request("LOCK", held), "INT", 0);
  ASSERT_GT(held_id, 0);

  // 5000 replies of 82 bytes: about 400 KiB, below the limit.
  std::vector<std::string> requests;
  std::string lines;
  for (int i = 0; i < 5000; ++i) {
    requests.push_back(RequestText(silent.next_rid(), ""));
    lines += "PING " + requests.back() + "\n";
  }
  ASSERT_FALSE(silent.Write(lines));

  ExpectReaderServed();
  // The silent client is still there: its lock stands in the way.
  std::vector<std::string> refused = reader_.Exchange("LOCK", held, true, kDeadline);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(GetInt(refused[0], "INT", 0), -held_id);

  for (size_t i = 0; i < requests.size(); ++i) {
    std::optional<std::string> line = silent.ReadLine();
    ASSERT_TRUE(line) << "reply " << i;
    ASSERT_EQ(GetStr(OpenCommandLine(*line, ReplyKeyText(requests[i])), "STR"), "PONG") << i;
  }
  EXPECT_EQ(server_.FileText(kServerLog).find(kOutputTooLarge), std::string::npos);
}

TEST_F(OverloadTest, UnreadRepliesOverTheLimitEndOnlyTheirOwnConnection) {
  const std::string kept = "&GroupScheduleID=2&RoomScheduleID=1";
  std::optional<std::string> kept_lock = reader_.Request("LOCK", kept, true, kDeadline);
  ASSERT_TRUE(kept_lock);
  ASSERT_GT(GetInt(*kept_lock, "INT", 0), 0);
  SilentClient silent(server_.port());
  ASSERT_GT(GetInt(silent.Request("HELO", Helo("SILENT")), "INT", 0), 0);
  ASSERT_GT(GetInt(silent.Request("LOCK", "&GroupScheduleID=900&RoomScheduleID=1"), "INT", 0), 0);

  // A reply repeats the request's pairs and is sealed into twice as many digits, so long lines
  // make long replies from few requests. 32 MiB of replies: far more than the limit and what
  // the kernel's buffers take.
  const std::string line = "PING &PAD=" + std::string(12000, 'x') + "\n";
  std::string lines;
  for (size_t bytes = 0; bytes < 32u << 20; bytes += 2 * line.size()) lines += line;
  // The server may end the connection before it has read all of it.
  EXPECT_NE(silent.Write(lines), asio::error::timed_out);

  ExpectReaderServed();
  ASSERT_TRUE(server_.WaitForText(kServerLog, kOutputTooLarge));
  const error_code end = silent.ReadToEnd();
  EXPECT_TRUE(end == asio::error::eof || end == asio::error::connection_reset) << end.message();
  // The silent client's record and lock are gone; the reader keeps its own.
  std::optional<std::string> list = reader_.Request("LOCK_LIST", "&SCHEMA=0", true, kDeadline);
  ASSERT_TRUE(list);
  EXPECT_EQ(ListCount(GetStr(GetStr(*list, "STR"), "LOCKS")), 1);
}

struct DiskCase {
  const char* name;
  uint64_t limit;  // bytes a file may hold
};

void PrintTo(const DiskCase& disk_case, std::ostream* out) {
  *out << disk_case.name;
}

class FullDiskTest : public ::testing::TestWithParam<DiskCase> {};

TEST_P(FullDiskTest, LogLinesAreLostButNoRequest) {
  ServerProcess server;
  server.set_file_size_limit(GetParam().limit);
  ASSERT_TRUE(server.Start());
  const std::string log = server.Path(kServerLog);
  {
    GrevikClient a, b;
    ASSERT_GT(Register(a, server.port(), "DESK-A"), 0);
    const int b_id = Register(b, server.port(), "DESK-B");
    ASSERT_GT(b_id, 0);
    std::optional<std::string> subscribed = a.Request("SUBSCRIBE", "&Kind=5", true, kDeadline);
    ASSERT_TRUE(subscribed);
    const int subscription = GetInt(*subscribed, "INT", 0);
    ASSERT_GT(subscription, 0);

    for (int i = 1; i <= 100; ++i) {
      SCOPED_TRACE(i);
      const std::string keys = "&GroupScheduleID=" + std::to_string(i) + "&RoomScheduleID=1";
      std::optional<std::string> lock = a.Request("LOCK", keys, true, kDeadline);
      ASSERT_TRUE(lock);
      const int id = GetInt(*lock, "INT", 0);
      ASSERT_GT(id, 0);
      std::vector<std::string> refused = b.Exchange("LOCK", keys, true, kDeadline);
      ASSERT_EQ(refused.size(), 2u);
      ASSERT_EQ(GetInt(refused[0], "INT", 0), -id);
      a.Send("UNLOCK", "&ItemID=" + std::to_string(id), true);

      b.Send("CHANGE", "&ClientID=" + std::to_string(b_id) + "&Kind=5&ClaimID=" + std::to_string(i),
             true);
      // Replies come in order: once the PING is answered, the CHANGE before it is queued.
      std::optional<std::string> pong = b.Request("PING", "", true, kDeadline);
      ASSERT_TRUE(pong);
      ASSERT_EQ(GetStr(*pong, "STR"), "PONG");
      std::optional<std::string> changes =
          a.Request("ISCHANGE", "&SubscribeID=" + std::to_string(subscription), true, kDeadline);
      ASSERT_TRUE(changes);
      ASSERT_EQ(GetStr(*changes, "STR"), std::to_string(i));

      // The UNLOCK came before that ISCHANGE, so the record is free now.
      std::optional<std::string> taken = b.Request("LOCK", keys, true, kDeadline);
      ASSERT_TRUE(taken);
      ASSERT_GT(GetInt(*taken, "INT", 0), id);
      b.Send("UNLOCK", keys, true);
    }
  }
  EXPECT_EQ(server.Stop(), 0);
  // The log ran into the limit and stopped there.
  std::error_code error;
  EXPECT_EQ(std::filesystem::file_size(log, error), GetParam().limit);
  EXPECT_FALSE(error) << error.message();
}

INSTANTIATE_TEST_SUITE_P(FileSizeLimits, FullDiskTest,
                         ::testing::Values(DiskCase{"FullFromTheStart", 0},
                                           DiskCase{"FillsUpWhileServing", 64 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace grevik
