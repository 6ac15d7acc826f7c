#include "server/session.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "platform/memory.h"
#include "platform/socket_probe.h"
#include "protocol/sealing.h"
#include "server/long_reply.h"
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

// Empties a buffer; a long one gives its memory back.
void Release(std::string& buffer) {
  if (buffer.capacity() < kLargeBufferBytes) {
    buffer.clear();
    return;
  }
  std::string().swap(buffer);
  ReturnFreeMemory();
}

}  // namespace

Session::Session(boost::asio::ip::tcp::socket socket, ConnectionEvents& events, Finished finished,
                 std::shared_ptr<OutputBudget> budget)
    : socket_(std::move(socket)),
      events_(events),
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
  RunTurn();
}

void Session::RunTurn() {
  turn_lines_ = 0;
  turn_start_ = std::chrono::steady_clock::now();
  SetHandling(true);
  std::string error;
  try {
    events_.IdTCPServerExecute(*this, *this);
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
  Read();
}

void Session::NextTurn() {
  if (ended_ || !open_) return;
  // Lines whose sender has gone are not worth their replies.
  if (PeerHasClosed()) return Fail(kPeerClosed, true);
  RunTurn();
}

bool Session::NextLine(std::string_view* line) {
  while (open_ && unbuilt_ == 0 && turn_lines_ < kLinesPerTurn) {
    if (turn_lines_ > 0) {
      if (std::chrono::steady_clock::now() - turn_start_ >= kWorkPerTurn) return false;
      std::lock_guard<std::mutex> lock(output_mutex_);
      if (overflowed_ || held_bytes_ >= kEarlyFlushBytes) return false;
    }
    // Once the peer has gone the turn stops here, and the next one ends the connection.
    if (turn_lines_ > 0 && turn_lines_ % kLinesPerPeerProbe == 0 && PeerHasClosed()) return false;
    const size_t end = input_.find('\n', line_start_);
    if (end == std::string::npos) return false;
    if (end - line_start_ > kMaxLineLength) {
      line_too_long_ = true;
      return false;
    }
    std::string_view text(input_.data() + line_start_, end - line_start_);
    line_start_ = end + 1;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) continue;
    ++turn_lines_;
    *line = text;
    return true;
  }
  return false;
}

void Session::SetHandling(bool handling) {
  std::lock_guard<std::mutex> lock(output_mutex_);
  handling_ = handling;
}

template <typename Append>
bool Session::Queue(size_t counted, Append append) {
  bool start_writing = false;
  bool overflow = false;
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    if (overflowed_ || !open_) return false;
    // One long reply fits a connection that holds little; beside more, the limit holds.
    if (queued_bytes_ + counted > kMaxUnsentBytes && held_bytes_ >= kEarlyFlushBytes) {
      overflowed_ = overflow = true;
    } else {
      append();
      queued_bytes_ += counted;
      held_bytes_ += counted;
      if (!writing_ && !handling_) writing_ = start_writing = true;
    }
  }
  if (overflow) {
    Post([](Session& self) { self.Fail(kOutputTooLarge, false); });
    return false;
  }
  if (budget_) budget_->Add(counted);
  if (start_writing) Post([](Session& self) { self.Write(); });
  return true;
}

void Session::SendLine(std::string_view line) {
  Queue(line.size() + 2, [&] {
    if (queue_.empty() || queue_.back().long_reply) queue_.emplace_back();
    queue_.back().bytes.append(line).append("\r\n");
  });
}

void Session::SendSealed(std::string_view text, std::string_view key_text) {
  if (text.size() < kSealLaterBytes) return SendLine(SealReply(text, key_text));
  Queue(SealedSize(text.size()) + 2, [&] {
    queue_.push_back({{}, std::make_shared<LongReply>(text, key_text)});
  });
}

void Session::SendSealedLater(std::function<std::string()> build, size_t estimate,
                              std::string_view key_text, bool always) {
  const size_t counted = SealedSize(estimate) + 2;
  auto reply = std::make_shared<LongReply>(std::move(build), key_text, counted);
  reply->queued = Queue(counted, [&] { queue_.push_back({{}, reply}); });
  if (!always) return;
  ++unbuilt_;
  StartBuild(reply, true);
}

size_t Session::HeldBytes() {
  std::lock_guard<std::mutex> lock(output_mutex_);
  return held_bytes_;
}

void Session::Abort(const std::string& message) {
  Post([message](Session& self) { self.Fail(message, false); });
}

void Session::FlushReplies() {
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    if (writing_ || queue_.empty()) return;
    writing_ = true;
  }
  Write();
}

bool Session::TakeNext(bool* sliced, bool* wait) {
  std::shared_ptr<LongReply> reply;
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    if (ended_ || queue_.empty()) {
      writing_ = false;
      return false;
    }
    Piece& front = queue_.front();
    if (!front.long_reply) {
      in_flight_.swap(front.bytes);
      queued_bytes_ -= in_flight_.size();
      queue_.pop_front();
      return true;
    }
    reply = front.long_reply;
  }
  // A long reply for a peer that has gone is not worth building or sealing any further.
  if (PeerHasClosed()) {
    Fail(kPeerClosed, true);
    return false;
  }
  if (reply->state == LongReply::State::kUnbuilt) {
    // Until the largest holders are ended, building would only add to what is over the bound.
    if (budget_ && budget_->Over()) {
      *wait = true;
      return false;
    }
    StartBuild(reply, false);
  }
  return TakeSlice(reply, sliced);
}

bool Session::TakeSlice(std::shared_ptr<LongReply>& reply, bool* sliced) {
  if (reply->state != LongReply::State::kBuilt || !reply->slice_ready) {
    if (reply->state == LongReply::State::kBuilt && !reply->sealing) StartSeal(reply);
    waiting_ = true;
    return false;
  }
  in_flight_.swap(reply->slice);
  reply->slice_ready = false;
  const bool done = reply->last_slice;
  // The next slice is sealed while this one is written.
  if (!done) StartSeal(reply);
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    queued_bytes_ -= in_flight_.size();
    if (done) queue_.pop_front();
  }
  *sliced = !done;
  if (done && reply->text.capacity() >= kLargeBufferBytes) {
    reply.reset();
    ReturnFreeMemory();
  }
  return true;
}

void Session::StartBuild(const std::shared_ptr<LongReply>& reply, bool always) {
  reply->state = LongReply::State::kBuilding;
  ReplyBuildThread().Post(
      [self = shared_from_this(), reply, build = std::move(reply->build), always] {
        std::string text;
        std::string error;
        try {
          text = build();
        } catch (const std::exception& e) {
          error = e.what();
        }
        boost::asio::post(self->socket_.get_executor(),
                          [self, reply, text = std::move(text), error, always]() mutable {
                            self->Built(*reply, std::move(text), error, always);
                          });
      });
}

void Session::Built(LongReply& reply, std::string text, const std::string& error, bool always) {
  if (always) --unbuilt_;
  if (ended_) return;
  if (!error.empty()) return Fail(error, false);
  reply.SetText(std::move(text));
  const size_t sealed = SealedSize(reply.text.size()) + 2;
  if (reply.queued) {
    {
      std::lock_guard<std::mutex> lock(output_mutex_);
      queued_bytes_ = queued_bytes_ - reply.counted + sealed;
      held_bytes_ = held_bytes_ - reply.counted + sealed;
    }
    if (budget_) {
      if (sealed > reply.counted) budget_->Add(sealed - reply.counted);
      if (sealed < reply.counted) budget_->Remove(reply.counted - sealed);
    }
  }
  reply.counted = sealed;
  if (unbuilt_ == 0 && read_on_after_build_ && open_) {
    read_on_after_build_ = false;
    ReadOn();
  }
  WriteWhenReady();
}

void Session::StartSeal(const std::shared_ptr<LongReply>& reply) {
  reply->sealing = true;
  ReplySealThread().Post([self = shared_from_this(), reply] {
    bool last = false;
    std::string slice = SealSlice(*reply, kSealSliceBytes, &last);
    boost::asio::post(self->socket_.get_executor(),
                      [self, reply, slice = std::move(slice), last]() mutable {
                        self->Sealed(*reply, std::move(slice), last);
                      });
  });
}

void Session::Sealed(LongReply& reply, std::string slice, bool last) {
  reply.sealing = false;
  if (ended_) return;
  reply.slice = std::move(slice);
  reply.slice_ready = true;
  reply.last_slice = last;
  WriteWhenReady();
}

void Session::WriteWhenReady() {
  if (!waiting_ || ended_) return;
  waiting_ = false;
  Write();
}

void Session::Written(size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    held_bytes_ -= bytes;
  }
  if (budget_) budget_->Remove(bytes);
}

void Session::Write() {
  for (;;) {
    bool sliced = false;
    bool wait = false;
    if (!TakeNext(&sliced, &wait)) {
      if (wait) Post([](Session& self) { self.Write(); });
      return;
    }
    boost::system::error_code error;
    size_t sent = socket_.write_some(boost::asio::buffer(in_flight_), error);
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) {
      sent = 0;
    } else if (error) {
      return Fail(error.message(), true);
    }
    Bump(Counters().bytes_out, static_cast<int64_t>(sent));
    Written(sent);
    if (sent < in_flight_.size()) {
      in_flight_.erase(0, sent);
      WriteLater();
      return;
    }
    Release(in_flight_);
    // Between the slices of a long reply, other work of this thread gets its turn.
    if (sliced) return Post([](Session& self) { self.Write(); });
  }
}

void Session::WriteLater() {
  boost::asio::async_write(
      socket_, boost::asio::buffer(in_flight_),
      [self = shared_from_this()](const boost::system::error_code& error, size_t size) {
        self->OnWrite(error, size);
      });
}

void Session::OnWrite(const boost::system::error_code& error, size_t size) {
  if (ended_) return;
  if (error) return Fail(error.message(), true);
  Bump(Counters().bytes_out, static_cast<int64_t>(size));
  Written(size);
  Release(in_flight_);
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
