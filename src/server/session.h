// One accepted command connection on Boost.Asio. Lines are read asynchronously; in turns on the
// session's strand, the session cuts the complete lines and hands them to RunLines, which says
// how many it ran, and the session alone decides what follows. Replies go to an output queue that
// is written without blocking (asynchronously once the socket is full), so a peer that stops
// reading never blocks the server. Long replies are built and sealed off the strand (see
// LongReply), outside RegistryLock, and written slice by slice with other work between.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "protocol/connection.h"
#include "server/output_budget.h"
#include "support/server_counters.h"

namespace grevik {

struct LongReply;

// The command server's events of a connection. All of them run on the connection's strand;
// RunLines may throw, which ends the connection as an error.
class ConnectionEvents {
 public:
  virtual ~ConnectionEvents() = default;
  virtual void IdTCPServerConnect(Connection& connection) = 0;
  // Runs complete, non-empty lines (line ends removed) in order: the first in any case, each
  // later one while connection.TakesMoreLines(). Returns how many ran, at least one.
  virtual size_t RunLines(Connection& connection, std::span<const std::string_view> lines) = 0;
  virtual void IdTCPServerException(Connection& connection, const std::string& message) = 0;
  virtual void IdTCPServerDisconnect(Connection& connection) = 0;
};

// The message of a connection whose peer has closed it.
inline constexpr char kPeerClosed[] = "Connection Closed Gracefully.";
// Longest line accepted, a carriage return before its line feed included.
constexpr size_t kMaxLineLength = 16384;
// What waits beside the reply being written: a reply that would take it past this ends the
// connection, unless the connection holds less than kEarlyFlushBytes (one long reply of any
// size fits then).
constexpr size_t kMaxUnsentBytes = 1024 * 1024;
// A turn ends after its first line once this much output waits: it leaves first.
constexpr size_t kEarlyFlushBytes = 64 * 1024;
// Lines of one turn at most; the rest wait for the connection's next turn, so that other
// connections get theirs meanwhile.
constexpr size_t kLinesPerTurn = 64;
// A turn also ends, after a line, once its lines have taken this long: a connection that
// pipelines costly commands then waits behind the others instead of holding them up.
constexpr std::chrono::microseconds kWorkPerTurn{2000};
// A turn hands its lines over this many at a time and probes the peer, outside RegistryLock,
// before each further group: a gone peer's lines stop.
constexpr size_t kLinesPerPeerProbe = 16;
// Replies longer than this are sealed off the strand, slice by slice.
constexpr size_t kSealLaterBytes = 16 * 1024;
constexpr size_t kSealSliceBytes = 64 * 1024;

class Session : public Connection, public std::enable_shared_from_this<Session> {
 public:
  // Called on the strand once the session has ended and its disconnect event has run.
  using Finished = std::function<void(Session* session)>;

  // The socket's executor must be a strand of its own, and events and counters must outlive
  // the strand's last handler. The budget, when given, counts the session's output; shared,
  // since a session's last handler may outlive its listener.
  Session(boost::asio::ip::tcp::socket socket, ConnectionEvents& events, ServerCounters& counters,
          Finished finished, std::shared_ptr<OutputBudget> budget = nullptr);
  ~Session() override;

  // Runs the connect event, then serves lines until the connection ends.
  void Start();

  void SendLine(std::string_view line) override;
  void SendSealed(std::string_view text, std::string_view key_text) override;
  // Built off the strand when the reply reaches the front of the queue, unless the peer has
  // gone by then; with always, at once and in any case, and the lines that follow wait for
  // it. Sealed and written in slices like any long reply. From the command handlers only.
  void SendSealedLater(std::function<std::string()> build, size_t estimate,
                       std::string_view key_text, bool always) override;
  void Close() override;
  bool Connected() const override { return open_; }
  // During a turn only, from the lines it runs.
  bool TakesMoreLines() const override;
  bool PeerHasClosed() override;
  const std::string& PeerIP() const override { return peer_ip_; }
  int PeerPort() const override { return peer_port_; }

  // Output not yet written: queued, being sealed or being written.
  size_t HeldBytes();
  // Ends the connection as an error with the message, from any thread.
  void Abort(const std::string& message);

 private:
  // A stretch of the output queue: sealed lines, or one long reply still to seal.
  struct Piece {
    std::string bytes;
    std::shared_ptr<LongReply> long_reply;
  };

  void Read();
  void OnRead(const boost::system::error_code& error, size_t size);
  // Runs the lines received, up to the end of a turn, then writes their replies and reads on
  // or gives the next turn a place behind the other work.
  void RunTurn();
  // Hands the turn's complete lines to RunLines, group by group, until the turn ends.
  void RunTurnLines();
  // After a turn: the next one for the lines left, else reading on.
  void ReadOn();
  void NextTurn();
  void SetHandling(bool handling);
  // Counts the bytes and lets append put them in the queue; a reply that does not fit ends
  // the connection instead. Whether it was queued.
  template <typename Append>
  bool Queue(size_t counted, Append append);
  // Starts writing what the handled lines queued, unless a write is already under way.
  void FlushReplies();
  // Sends the queue on the strand: straight away as far as the socket takes it, the rest with
  // async_write (writing_ stays set until the queue is empty).
  void Write();
  // Takes the next stretch of the queue into in_flight_; *sliced when more of a long reply
  // remains. False when the queue is empty; false with *wait when a long reply is due to be
  // built while the output of all connections is over its bound (the write is tried later);
  // false with waiting_ set while its text or next slice is being made.
  bool TakeNext(bool* sliced, bool* wait);
  // Takes the next slice of a long reply at the front of the queue, or has it made.
  bool TakeSlice(std::shared_ptr<LongReply>& reply, bool* sliced);
  // Hands the reply's text to the build thread; Built follows on the strand.
  void StartBuild(const std::shared_ptr<LongReply>& reply, bool always);
  // Counts the text at its sealed size and lets the lines go on after an always build.
  void Built(LongReply& reply, std::string text, const std::string& error, bool always);
  void StartSeal(const std::shared_ptr<LongReply>& reply);
  void Sealed(LongReply& reply, std::string slice, bool last);
  // The write waits for a text or slice being made: it goes on when that is ready.
  void WriteWhenReady();
  void Written(size_t bytes);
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
  ServerCounters& counters_;
  Finished finished_;
  std::shared_ptr<OutputBudget> budget_;
  std::string peer_ip_;
  int peer_port_ = 0;

  std::atomic<bool> open_{true};
  bool ended_ = false;  // strand only

  // Input: received bytes; those before line_start_ are handled. Strand only.
  char chunk_[8192];
  std::string input_;
  size_t line_start_ = 0;
  std::chrono::steady_clock::time_point turn_start_;
  bool line_too_long_ = false;
  // always builds under way: no line runs meanwhile; the turn that stopped reads on after.
  size_t unbuilt_ = 0;
  bool read_on_after_build_ = false;
  // The write waits for a text or a slice from another thread.
  bool waiting_ = false;

  // Output, guarded by output_mutex_; the buffer in flight belongs to the strand.
  std::mutex output_mutex_;
  std::deque<Piece> queue_;
  size_t queued_bytes_ = 0;  // in queue_, long replies at their sealed size
  size_t held_bytes_ = 0;    // queued_bytes_ and what in_flight_ still holds
  bool writing_ = false;
  bool handling_ = false;
  bool overflowed_ = false;
  // Set under output_mutex_ once the turn's lines must stop for the output to leave first; read
  // between lines without the lock.
  std::atomic<bool> flush_first_{false};
  std::string in_flight_;

  // The descriptor for probes from other threads; -1 once the socket is closed.
  std::mutex probe_mutex_;
  int probe_fd_ = -1;
};

template <typename Handler>
void Session::Post(Handler handler) {
  boost::asio::post(socket_.get_executor(),
                    [self = shared_from_this(), handler = std::move(handler)] { handler(*self); });
}

}  // namespace grevik
