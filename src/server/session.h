// One accepted command connection on Boost.Asio: lines are read asynchronously and handled one
// at a time, in order, on the session's strand; replies go to an output queue that is written
// without blocking (asynchronously once the socket is full), so a peer that stops reading never
// blocks the server.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "protocol/connection.h"

namespace grevik {

// The command server's events of a connection. All of them run on the connection's strand;
// IdTCPServerExecute may throw, which ends the connection as an error.
class ConnectionEvents {
 public:
  virtual ~ConnectionEvents() = default;
  virtual void IdTCPServerConnect(Connection& connection) = 0;
  // Runs lines(), which executes the complete lines of one read and never throws; lets the
  // events share work among those lines.
  virtual void RunLines(Connection& /*connection*/, const std::function<void()>& lines) { lines(); }
  virtual void IdTCPServerExecute(Connection& connection, std::string_view line) = 0;
  virtual void IdTCPServerException(Connection& connection, const std::string& message) = 0;
  virtual void IdTCPServerDisconnect(Connection& connection) = 0;
};

// Longest line accepted, a carriage return before its line feed included.
constexpr size_t kMaxLineLength = 16384;
// A reply queued while more than this waits behind the one being written ends the connection.
constexpr size_t kMaxUnsentBytes = 1024 * 1024;
// Replies of one read leave after its last line, or as soon as this many are waiting.
constexpr size_t kEarlyFlushBytes = 64 * 1024;

class Session : public Connection, public std::enable_shared_from_this<Session> {
 public:
  // Called on the strand once the session has ended and its disconnect event has run.
  using Finished = std::function<void(Session* session)>;

  // The socket's executor must be a strand of its own.
  Session(boost::asio::ip::tcp::socket socket, ConnectionEvents& events, Finished finished);
  ~Session() override;

  // Runs the connect event, then serves lines until the connection ends.
  void Start();

  void SendLine(std::string_view line) override;
  void Close() override;
  bool Connected() const override { return open_; }
  bool PeerHasClosed() override;
  const std::string& PeerIP() const override { return peer_ip_; }
  int PeerPort() const override { return peer_port_; }

 private:
  void Read();
  void OnRead(const boost::system::error_code& error, size_t size);
  // Handles the complete lines received; false when the session must stop reading.
  bool HandleLines();
  // Between lines: writes the replies early when many wait; false once they passed the limit.
  bool KeepUpWithReplies();
  // Marks whether the strand is handling lines: replies queued meanwhile wait for FlushReplies.
  void SetHandling(bool handling);
  // Starts writing what the handled lines queued, unless a write is already under way.
  void FlushReplies();
  // Sends the queue on the strand: straight away as far as the socket takes it, the rest with
  // async_write (writing_ stays set until the queue is empty).
  void Write();
  void WriteLater();
  void OnWrite(const boost::system::error_code& error, size_t size);
  // Ends the connection as an error: the exception event, then the end.
  // socket_gone: the socket already failed, so the connection counts as closed at once.
  void Fail(const std::string& message, bool socket_gone);
  // Closes the socket and runs the disconnect event, once.
  void End();
  template <typename Handler>
  void Post(Handler handler);

  boost::asio::ip::tcp::socket socket_;
  ConnectionEvents& events_;
  Finished finished_;
  std::string peer_ip_;
  int peer_port_ = 0;

  std::atomic<bool> open_{true};
  bool ended_ = false;  // strand only

  // Input: received bytes not yet handled.
  char chunk_[8192];
  std::string input_;

  // Output: queued lines, guarded by output_mutex_; the buffer in flight belongs to the strand.
  std::mutex output_mutex_;
  std::string queued_;
  bool writing_ = false;
  bool handling_ = false;
  bool overflowed_ = false;
  std::string in_flight_;

  // The descriptor for probes from other threads; -1 once the socket is closed.
  std::mutex probe_mutex_;
  int probe_fd_ = -1;
};

}  // namespace grevik
