/*
 * Turns a command and its parameters into one line on a TCP connection, and received lines back
 * into reply texts. BuildLine completes the request; Send writes it at once, while SendLater
 * queues it until the next write. The request text that Send returns has to reach ReadReply, which
 * derives the reply key from it. Connecting runs asynchronously on io_ to get a time limit; later
 * reads and writes go straight to the socket. Bytes past the returned line stay in buffer_ for the
 * next read.
 */
#include "client/grevik_client.h"

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <chrono>

#include "platform/socket_probe.h"
#include "protocol/reply.h"
#include "protocol/sealing.h"
#include "support/ansi.h"
#include "support/date_time.h"
#include "support/param_text.h"

namespace grevik {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// Long connection lists come back in one line; this only stops a runaway peer.
constexpr std::size_t kMaxReplyLine = 64 * 1024 * 1024;

bool IsOneOf(std::string_view command, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (AnsiSameText(command, word)) return true;
  }
  return false;
}

// A closed peer shows up as eof when reading and as a broken pipe when writing; callers see
// ConnectionClosed for both.
bool IsPeerGone(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::connection_aborted || ec == asio::error::broken_pipe;
}

}  // namespace

// An unknown word counts as answering, so Exchange waits for a reply to it until the timeout.
bool CommandAnswers(std::string_view command) {
  return !IsOneOf(command, {"UNLOCK", "UNLOCK2", "UNSUBSCRIBE", "UNSUBSCRIBE_ALL", "CHANGE",
                            "CHANGE_ALL", "BYE"});
}

bool CommandRefusesWithHolder(std::string_view command) {
  return IsOneOf(command, {"LOCK", "LOCK2", "UPDLOCK2"});
}

GrevikClient::GrevikClient() : socket_(io_), command_key_(kDefaultCommandKey) {}

GrevikClient::~GrevikClient() {
  Close();
}

// A finished run leaves io_ stopped, and without restart the next run would return at once.
// Stopped afterwards means that no work is left; otherwise time ran out with handlers pending.
bool GrevikClient::RunFor(Timeout timeout) {
  io_.restart();
  io_.run_for(timeout);
  return io_.stopped();
}

void GrevikClient::RequireOpen() const {
  if (!IsOpen()) throw ClientError("not connected to a server");
}

void GrevikClient::Connect(const std::string& host, int port, Timeout timeout) {
  Close();
  peer_ = host + ":" + std::to_string(port);
  asio::ip::tcp::resolver resolver(io_);
  error_code result = asio::error::would_block;
  resolver.async_resolve(
      host, std::to_string(port),
      [&](const error_code& ec, const asio::ip::tcp::resolver::results_type& endpoints) {
        if (ec) {
          result = ec;
          return;
        }
        asio::async_connect(socket_, endpoints,
                            [&](const error_code& ec2, const auto&) { result = ec2; });
      });
  // One timeout covers both the name lookup and the connection attempts.
  if (!RunFor(timeout)) {
    resolver.cancel();
    socket_.close();
    // The pending handlers refer to locals of this function, so they have to finish, cancelled,
    // before the throw unwinds it.
    io_.run();
    throw ClientError("connecting to " + peer_ + " timed out after " +
                      std::to_string(timeout.count()) + " ms");
  }
  if (result) {
    socket_.close();
    throw ClientError("cannot connect to " + peer_ + ": " + result.message());
  }
  socket_.set_option(asio::ip::tcp::no_delay(true));
  buffer_.clear();
}

// Errors are ignored because shutdown fails on a socket that is not connected, as on a first
// Connect or a second Close.
void GrevikClient::Close() {
  error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  buffer_.clear();
}

void GrevikClient::SendRawLine(std::string_view line) {
  RequireOpen();
  std::array<asio::const_buffer, 3> data{
      asio::buffer(deferred_), asio::buffer(line.data(), line.size()), asio::buffer("\n", 1)};
  error_code ec;
  asio::write(socket_, data, ec);
  // Cleared before the error checks, so queued lines are dropped after a failed write too.
  deferred_.clear();
  if (IsPeerGone(ec)) throw ConnectionClosed("the server " + peer_ + " closed the connection");
  if (ec) throw ClientError("writing to " + peer_ + " failed: " + ec.message());
}

std::optional<std::string> GrevikClient::ReadRawLine(Timeout timeout) {
  RequireOpen();
  // A wait and a read per reply: a load generator's client must cost little next to the server.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered lines come before the deadline check, so even a zero timeout returns one. With
    // "A\r\nB" in the buffer, "A" is returned and "B" stays as the start of the next line.
    if (size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (buffer_.size() > kMaxReplyLine) {
      throw ClientError("a line from " + peer_ + " is longer than " +
                        std::to_string(kMaxReplyLine) + " bytes");
    }
    // Rounded up so that a remaining 0.4 ms waits 1 ms instead of counting as expired. On a
    // timeout a partial line stays buffered, and the next call continues it.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitReadable(socket_.native_handle(), left.count())) {
      return std::nullopt;
    }
    std::array<char, 64 * 1024> chunk;
    error_code ec;
    const size_t size = socket_.read_some(asio::buffer(chunk), ec);
    if (IsPeerGone(ec)) throw ConnectionClosed("the server " + peer_ + " closed the connection");
    if (ec) throw ClientError("reading from " + peer_ + " failed: " + ec.message());
    buffer_.append(chunk.data(), size);
  }
}

std::string GrevikClient::Send(std::string_view command, std::string_view params, bool enciphered) {
  std::string line;
  std::string request = BuildLine(command, params, enciphered, &line);
  SendRawLine(line);
  return request;
}

// The completed request text is not returned, so a caller that wants to open the reply passes RID
// and TIME in params itself.
void GrevikClient::SendLater(std::string_view command, std::string_view params, bool enciphered) {
  std::string line;
  BuildLine(command, params, enciphered, &line);
  deferred_ += line;
  deferred_ += '\n';
}

std::string GrevikClient::BuildLine(std::string_view command, std::string_view params,
                                    bool enciphered, std::string* line) {
  std::string request(params);
  // The counter moves only when the caller gave no RID; the first one added is 1.
  if (!HasKey(request, "RID")) request = SetInt(request, "RID", ++rid_);
  if (!HasKey(request, "TIME")) request = SetDateTime(request, "TIME", Now());
  std::string plain(command);
  plain += ' ';
  plain += request;
  *line = enciphered ? SealReply(plain, command_key_) : plain;
  return request;
}

// Takes the next line without comparing RIDs, so replies must be read in the order of their
// requests.
std::optional<std::string> GrevikClient::ReadReply(std::string_view request, Timeout timeout) {
  std::optional<std::string> line = ReadRawLine(timeout);
  if (!line) return std::nullopt;
  return OpenCommandLine(*line, ReplyKeyText(request));
}

std::optional<std::string> GrevikClient::Request(std::string_view command, std::string_view params,
                                                 bool enciphered, Timeout timeout) {
  return ReadReply(Send(command, params, enciphered), timeout);
}

std::vector<std::string> GrevikClient::Exchange(std::string_view command, std::string_view params,
                                                bool enciphered, Timeout timeout) {
  std::string request = Send(command, params, enciphered);
  std::vector<std::string> replies;
  if (!CommandAnswers(command)) return replies;
  std::optional<std::string> first = ReadReply(request, timeout);
  if (!first) return replies;
  replies.push_back(std::move(*first));
  if (CommandRefusesWithHolder(command) && GetInt(replies.front(), "INT", 0) < 0) {
    // The second read gets a full timeout of its own: with 5000 ms, a refused lock can take nearly
    // 10000 ms.
    if (std::optional<std::string> holder = ReadReply(request, timeout)) {
      replies.push_back(std::move(*holder));
    }
  }
  return replies;
}

}  // namespace grevik
