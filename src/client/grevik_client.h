// GrevikClient: a blocking client of the command protocol for tools, tests and benchmarks.
// Each client owns its io_context and one connection; use one client per thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace grevik {

// The server cannot be reached, a write failed, or a reply line is malformed.
class ClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server closed (or reset) the connection.
class ConnectionClosed : public ClientError {
 public:
  using ClientError::ClientError;
};

class GrevikClient {
 public:
  using Timeout = std::chrono::milliseconds;
  static constexpr Timeout kDefaultTimeout{5000};

  GrevikClient();
  ~GrevikClient();
  GrevikClient(const GrevikClient&) = delete;
  GrevikClient& operator=(const GrevikClient&) = delete;

  // Resolves and connects; throws ClientError when that fails or takes longer than timeout.
  void Connect(const std::string& host, int port, Timeout timeout = kDefaultTimeout);
  void Close();
  bool IsOpen() const { return socket_.is_open(); }

  // The key text of enciphered command lines; kDefaultCommandKey by default.
  void set_command_key(std::string key) { command_key_ = std::move(key); }
  const std::string& command_key() const { return command_key_; }

  // Writes "command params" (sealed under the command key when enciphered). RID (a running
  // counter) and TIME (now) are added to params unless present. Returns the request text as
  // sent: the reply is sealed under its RID and TIME.
  std::string Send(std::string_view command, std::string_view params, bool enciphered);

  // Like Send, but the line waits and goes out in one write with the next one sent, as a
  // pipelining workstation's would.
  void SendLater(std::string_view command, std::string_view params, bool enciphered);

  // Reads one reply line and opens it under the request's reply key. Nullopt when no line
  // came within timeout; throws ConnectionClosed when the server closed the connection.
  std::optional<std::string> ReadReply(std::string_view request, Timeout timeout);

  // Send, then ReadReply.
  std::optional<std::string> Request(std::string_view command, std::string_view params,
                                     bool enciphered, Timeout timeout = kDefaultTimeout);

  // Send, then every reply the command gets: none for the commands that never answer (without
  // waiting), INT then STR for a refused lock, one otherwise. Fewer when timeout passes.
  std::vector<std::string> Exchange(std::string_view command, std::string_view params,
                                    bool enciphered, Timeout timeout = kDefaultTimeout);

  // One line as given, LF appended (after the lines waiting from SendLater).
  void SendRawLine(std::string_view line);
  // One received line without its CR LF; nullopt and ConnectionClosed as for ReadReply.
  std::optional<std::string> ReadRawLine(Timeout timeout);

 private:
  // Runs the pending operations for at most timeout; false when they were still running.
  bool RunFor(Timeout timeout);
  // The line "command params" with RID and TIME added, sealed when enciphered; returns the
  // request text.
  std::string BuildLine(std::string_view command, std::string_view params, bool enciphered,
                        std::string* line);
  void RequireOpen() const;

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string peer_;      // "host:port" for messages
  std::string buffer_;    // received bytes not yet returned as lines
  std::string deferred_;  // lines from SendLater, LF included
  std::string command_key_;
  int64_t rid_ = 0;
};

// Whether the server ever answers the command (UNLOCK, CHANGE, BYE and the like never do).
bool CommandAnswers(std::string_view command);
// Whether a negative INT reply to the command is followed by a STR reply naming the holder.
bool CommandRefusesWithHolder(std::string_view command);

}  // namespace grevik
