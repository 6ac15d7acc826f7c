#include "server/session.h"

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "platform/memory.h"
#include "platform/socket_probe.h"
#include "support/server_counters.h"

namespace grevik {

namespace {

constexpr char kLineTooLong[] = "Max line length exceeded.";

// Dotted IPv4 text also for clients reaching an IPv6 binding through an IPv4-mapped address.
boost::asio::ip::address PlainAddress(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

// Up to one group of complete lines of the input.
struct LineGroup {
  std::array<std::string_view, kLinesPerPeerProbe> lines;
  std::array<size_t, kLinesPerPeerProbe> ends;  // where the input after each line goes on
  size_t count = 0;
  size_t end = 0;         // where the input after the group and the empty lines past it goes on
  bool more = false;      // a complete line follows the group
  bool too_long = false;  // the line after the group is too long
};

// Cuts up to max complete lines from input at start, each without its line feed and one
// carriage return; empty lines are passed over.
LineGroup CutLines(const std::string& input, size_t start, size_t max) {
  LineGroup group;
  group.end = start;
  for (;;) {
    const size_t line_feed = input.find('\n', start);
    if (line_feed == std::string::npos) return group;
    if (line_feed - start > kMaxLineLength) {
      group.more = group.too_long = true;
      return group;
    }
    std::string_view text(input.data() + start, line_feed - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!text.empty() && group.count == max) {
      group.more = true;
      return group;
    }
    start = group.end = line_feed + 1;
    if (text.empty()) continue;
    group.lines[group.count] = text;
    group.ends[group.count++] = start;
  }
}

}  // namespace

Session::Session(boost::asio::ip::tcp::socket socket, ConnectionEvents& events,
                 ServerCounters& counters, Finished finished, std::shared_ptr<OutputBudget> budget)
    : socket_(std::move(socket)),
      events_(events),
      counters_(counters),
      finished_(std::move(finished)),
      budget_(std::move(budget)) {
  boost::system::error_code error;
  boost::asio::ip::tcp::endpoint remote = socket_.remote_endpoint(error);
  if (!error) {
    peer_ip_ = PlainAddress(remote.address()).to_string();
    peer_port_ = remote.port();
  }
  probe_fd_ = socket_.native_handle();
  // Replies are first tried straight away; a full socket buffer hands them to async_write.
  socket_.non_blocking(true, error);
  // A reply is complete when written: waiting to fill a segment would only add latency.
  socket_.set_option(boost::asio::ip::tcp::no_delay(true), error);
}

Session::~Session() {
  if (budget_) budget_->Remove(held_bytes_);
}

void Session::Start() {
  Bump(counters_.connections_accepted);
  Post([](Session& self) {
    if (self.ended_) return;
    try {
      self.events_.IdTCPServerConnect(self);
    } catch (const std::exception& e) {
      self.Fail(e.what(), false);
      return;
    }
    if (self.open_) self.Read();
  });
}

void Session::Read() {
  socket_.async_read_some(boost::asio::buffer(chunk_),
                          [self = shared_from_this()](const boost::system::error_code& error,
                                                      size_t size) { self->OnRead(error, size); });
}

void Session::OnRead(const boost::system::error_code& error, size_t size) {
  if (ended_ || !open_) return;
  if (error) {
    Fail(error == boost::asio::error::eof ? kPeerClosed : error.message(), true);
    return;
  }
  Bump(counters_.bytes_in, static_cast<int64_t>(size));
  input_.append(chunk_, size);
  RunTurn();
}

void Session::RunTurn() {
  turn_start_ = std::chrono::steady_clock::now();
  SetHandling(true);
  std::string error;
  try {
    RunTurnLines();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "Unknown exception";
  }
  SetHandling(false);
  if (!error.empty()) return Fail(error, false);
  // The replies to the lines of this turn leave together, after their handlers.
  FlushReplies();
  if (ended_ || !open_) return;
  if (line_too_long_) return Fail(kLineTooLong, false);
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    if (overflowed_) return;  // ending
  }
  // The lines left follow a build whose traffic line must come first.
  if (unbuilt_ > 0) {
    read_on_after_build_ = true;
    return;
  }
  ReadOn();
}

void Session::ReadOn() {
  if (input_.find('\n', line_start_) != std::string::npos) {
    Post([](Session& self) { self.NextTurn(); });
    return;
  }
  input_.erase(0, line_start_);
  line_start_ = 0;
  if (input_.size() > kMaxLineLength) return Fail(kLineTooLong, false);
  // Asio tries the read as it starts it: started behind the other ready work, that try mostly
  // finds the next request instead of nothing.
  Post([](Session& self) {
    if (!self.ended_ && self.open_) self.Read();
  });
}

void Session::NextTurn() {
  if (ended_ || !open_) return;
  // Lines whose sender has gone are not worth their replies.
  if (PeerHasClosed()) return Fail(kPeerClosed, true);
  RunTurn();
}

void Session::RunTurnLines() {
  if (!open_ || unbuilt_ > 0) return;
  for (size_t ran = 0; ran < kLinesPerTurn;) {
    // Once the peer has gone the turn stops here, and the next one ends the connection.
    if (ran > 0 && (!TakesMoreLines() || PeerHasClosed())) return;
    const LineGroup group =
        CutLines(input_, line_start_, std::min(kLinesPerPeerProbe, kLinesPerTurn - ran));
    if (group.count == 0) {
      line_start_ = group.end;
      line_too_long_ = group.too_long;
      return;
    }
    const size_t used = std::clamp<size_t>(
        events_.RunLines(*this, {group.lines.data(), group.count}), 1, group.count);
    line_start_ = used == group.count ? group.end : group.ends[used - 1];
    ran += used;
    if (used < group.count || !group.more) return;
  }
}

bool Session::TakesMoreLines() const {
  return open_ && unbuilt_ == 0 && !flush_first_.load(std::memory_order_relaxed) &&
         std::chrono::steady_clock::now() - turn_start_ < kWorkPerTurn;
}

void Session::SetHandling(bool handling) {
  std::lock_guard<std::mutex> lock(output_mutex_);
  handling_ = handling;
  // Output still waiting from before lets the turn run one line only.
  if (handling) flush_first_ = overflowed_ || held_bytes_ >= kEarlyFlushBytes;
}

void Session::Close() {
  if (!open_.exchange(false)) return;
  CountConnectionClosed(counters_, CloseReason::kServer);
  Post([](Session& self) { self.End(); });
}

bool Session::PeerHasClosed() {
  std::lock_guard<std::mutex> lock(probe_mutex_);
  return probe_fd_ < 0 || SocketPeerHasClosed(probe_fd_);
}

void Session::Fail(const std::string& message, bool socket_gone) {
  if (ended_) return;
  if (open_)
    CountConnectionClosed(counters_,
                          message == kPeerClosed ? CloseReason::kPeer : CloseReason::kError);
  if (socket_gone) open_ = false;
  try {
    events_.IdTCPServerException(*this, message);
  } catch (const std::exception&) {
    // The error handler has no one left to tell.
  }
  End();
}

void Session::End() {
  if (ended_) return;
  ended_ = true;
  open_ = false;
  {
    std::lock_guard<std::mutex> lock(probe_mutex_);
    probe_fd_ = -1;
    boost::system::error_code ignored;
    socket_.close(ignored);
  }
  size_t dropped = 0;
  {
    // What waits is dropped; the buffer in flight goes with the session, soon after.
    std::lock_guard<std::mutex> lock(output_mutex_);
    queue_.clear();
    dropped = held_bytes_;
    held_bytes_ = queued_bytes_ = 0;
  }
  if (budget_) budget_->Remove(dropped);
  try {
    events_.IdTCPServerDisconnect(*this);
  } catch (const std::exception&) {
    // As above: the connection is gone either way.
  }
  if (finished_) finished_(this);
}

}  // namespace grevik
