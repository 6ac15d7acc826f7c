// The output side of a Session: its queue, the long replies made off the strand, the writes.
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "platform/memory.h"
#include "protocol/sealing.h"
#include "server/long_reply.h"
#include "server/session.h"
#include "support/server_counters.h"

namespace grevik {

namespace {

constexpr char kOutputTooLarge[] = "Max unsent reply size exceeded.";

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

template <typename Append>
bool Session::Queue(size_t counted, Append append) {
  bool start_writing = false;
  bool overflow = false;
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    if (overflowed_ || !open_) return false;
    // One long reply fits a connection that holds little; beside more, the limit holds.
    if (queued_bytes_ + counted > kMaxUnsentBytes && held_bytes_ >= kEarlyFlushBytes) {
      overflowed_ = overflow = flush_first_ = true;
    } else {
      append();
      queued_bytes_ += counted;
      held_bytes_ += counted;
      if (held_bytes_ >= kEarlyFlushBytes) flush_first_ = true;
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
    Bump(counters_.bytes_out, static_cast<int64_t>(sent));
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
  Bump(counters_.bytes_out, static_cast<int64_t>(size));
  Written(size);
  Release(in_flight_);
  Write();
}

}  // namespace grevik
