#include "server/session.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "platform/socket_probe.h"
#include "support/server_counters.h"

namespace grevik {

namespace {

constexpr char kLineTooLong[] = "Max line length exceeded.";
constexpr char kPeerClosed[] = "Connection Closed Gracefully.";
constexpr char kOutputTooLarge[] = "Max unsent reply size exceeded.";

// Dotted IPv4 text also for clients reaching an IPv6 binding through an IPv4-mapped address.
boost::asio::ip::address PlainAddress(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

}  // namespace

Session::Session(boost::asio::ip::tcp::socket socket, ConnectionEvents& events, Finished finished)
    : socket_(std::move(socket)), events_(events), finished_(std::move(finished)) {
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

Session::~Session() = default;

template <typename Handler>
void Session::Post(Handler handler) {
  boost::asio::post(socket_.get_executor(),
                    [self = shared_from_this(), handler = std::move(handler)] { handler(*self); });
}

void Session::Start() {
  Bump(Counters().connections_accepted);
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
  Bump(Counters().bytes_in, static_cast<int64_t>(size));
  input_.append(chunk_, size);
  SetHandling(true);
  bool go_on = false;
  events_.RunLines(*this, [&] { go_on = HandleLines(); });
  SetHandling(false);
  // The replies to all the lines of this read leave together, after their handlers.
  FlushReplies();
  if (go_on && !ended_ && open_) Read();
}

bool Session::KeepUpWithReplies() {
  size_t queued = 0;
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    // Past the limit the connection is ending: later lines must not change anything.
    if (overflowed_) return false;
    queued = queued_.size();
  }
  if (queued >= kEarlyFlushBytes) FlushReplies();
  return true;
}

void Session::SetHandling(bool handling) {
  std::lock_guard<std::mutex> lock(output_mutex_);
  handling_ = handling;
}

bool Session::HandleLines() {
  size_t start = 0;
  for (size_t end; open_ && (end = input_.find('\n', start)) != std::string::npos;) {
    if (end - start > kMaxLineLength) {
      Fail(kLineTooLong, false);
      return false;
    }
    std::string_view line(input_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.empty()) continue;
    try {
      events_.IdTCPServerExecute(*this, line);
    } catch (const std::exception& e) {
      Fail(e.what(), false);
      return false;
    } catch (...) {
      Fail("Unknown exception", false);
      return false;
    }
    if (!KeepUpWithReplies()) return false;
  }
  if (!open_) return false;
  input_.erase(0, start);
  if (input_.size() > kMaxLineLength) {
    Fail(kLineTooLong, false);
    return false;
  }
  return true;
}

void Session::SendLine(std::string_view line) {
  bool start_writing = false;
  bool overflow = false;
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    if (overflowed_ || !open_) return;
    // Counted before this line: one reply of any size is fine (a long connection list), a
    // peer that does not read runs into the limit with the replies after it.
    if (queued_.size() > kMaxUnsentBytes) {
      overflowed_ = overflow = true;
    } else {
      queued_.append(line);
      queued_.append("\r\n");
      if (!writing_ && !handling_) writing_ = start_writing = true;
    }
  }
  if (overflow) {
    Post([](Session& self) { self.Fail(kOutputTooLarge, false); });
  } else if (start_writing) {
    Post([](Session& self) { self.Write(); });
  }
}

void Session::FlushReplies() {
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    if (writing_ || queued_.empty()) return;
    writing_ = true;
  }
  Write();
}

void Session::Write() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(output_mutex_);
      if (ended_ || queued_.empty()) {
        writing_ = false;
        return;
      }
      in_flight_.swap(queued_);
      queued_.clear();
    }
    boost::system::error_code error;
    size_t sent = socket_.write_some(boost::asio::buffer(in_flight_), error);
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) {
      sent = 0;
    } else if (error) {
      Fail(error.message(), true);
      return;
    }
    Bump(Counters().bytes_out, static_cast<int64_t>(sent));
    if (sent < in_flight_.size()) {
      in_flight_.erase(0, sent);
      WriteLater();
      return;
    }
    in_flight_.clear();
  }
}

void Session::WriteLater() {
  boost::asio::async_write(
      socket_, boost::asio::buffer(in_flight_),
      [self = shared_from_this()](const boost::system::error_code& error, size_t size) {
        self->OnWrite(error, size);
      });
}

void Session::OnWrite(const boost::system::error_code& error, size_t) {
  if (ended_) return;
  if (error) {
    Fail(error.message(), true);
    return;
  }
  Bump(Counters().bytes_out, static_cast<int64_t>(in_flight_.size()));
  in_flight_.clear();
  Write();
}

void Session::Close() {
  if (!open_.exchange(false)) return;
  CountConnectionClosed(CloseReason::kServer);
  Post([](Session& self) { self.End(); });
}

bool Session::PeerHasClosed() {
  std::lock_guard<std::mutex> lock(probe_mutex_);
  return probe_fd_ < 0 || SocketPeerHasClosed(probe_fd_);
}

void Session::Fail(const std::string& message, bool socket_gone) {
  if (ended_) return;
  if (open_)
    CountConnectionClosed(message == kPeerClosed ? CloseReason::kPeer : CloseReason::kError);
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
  try {
    events_.IdTCPServerDisconnect(*this);
  } catch (const std::exception&) {
    // As above: the connection is gone either way.
  }
  if (finished_) finished_(this);
}

}  // namespace grevik
