#include "http/http_session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/system/system_error.hpp>
#include <utility>

#include "log/log.h"
#include "log/report_exception.h"
#include "platform/memory.h"
#include "platform/socket_probe.h"
#include "support/ansi.h"
#include "support/safe_format.h"

namespace grevik {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;
using boost::system::error_code;

// A reply being written. The serializer is made once the message is complete: a body's
// writer takes the body's size when it is made.
template <class Body>
struct HttpSession::Outgoing {
  http::response<Body> message;
  std::optional<http::response_serializer<Body>> serializer;
  std::shared_ptr<const std::string> keep;  // a cached file that the body points into
};

namespace {

// Requests are small: a header block and at most a modest POST body.
constexpr uint32_t kHeaderLimit = 16 * 1024;
// How long a closing connection reads what its client still sends.
constexpr auto kLinger = std::chrono::seconds(2);
// What the wait for a request's first byte reads at most.
constexpr size_t kFirstRead = 4096;
// A body this short goes out even when the bodies' bounds are used up: the console's status
// and the health check must answer whatever the lists hold.
constexpr size_t kShortBody = 64 * 1024;

// Status, content type, extra headers and keep-alive of a reply; the body is set by the caller.
template <class Body>
void PrepareReply(http::response<Body>& message, const HttpReply& reply, bool keep_alive) {
  message.result(static_cast<unsigned>(reply.status));
  // Beast words 405 "Method Not Allowed"; the endpoint answers with the older wording.
  if (reply.status == 405) message.reason("Method not allowed");
  if (!reply.content_type.empty()) message.set(http::field::content_type, reply.content_type);
  for (const auto& [name, value] : reply.custom_headers) message.insert(name, value);
  message.keep_alive(keep_alive);
}

// A request that arrived but is not valid HTTP (as opposed to a connection that ended).
bool IsMalformedRequest(const error_code& error) {
  return error.category() == http::make_error_code(http::error::bad_target).category() &&
         error != http::error::end_of_stream && error != http::error::partial_message;
}

bool ReachesHandler(std::string_view method) {
  std::string upper = AsciiUpperCase(method);
  return upper == "GET" || upper == "POST" || upper == "HEAD";
}

}  // namespace

HttpSession::HttpSession(tcp::socket socket, std::shared_ptr<HttpSite> site)
    : stream_(std::move(socket)), site_(std::move(site)), limits_(site_->limits()) {
  ++site_->connections();
  error_code ignored;
  tcp::endpoint remote = stream_.socket().remote_endpoint(ignored);
  peer_.ip = remote.address().to_string(ignored);
  peer_.port = remote.port();
  stream_.socket().set_option(tcp::no_delay(true), ignored);
}

HttpSession::~HttpSession() {
  GiveBack();
  --site_->connections();
  site_->sessions().Remove(this);
}

void HttpSession::Start() {
  if (!site_->sessions().Add(shared_from_this())) return;
  if (site_->connections() > limits_.max_connections && !EndLongestIdle()) {
    LogDebug(SafeFormat("HTTP connection of %s:%d refused: %d connections open", peer_.ip,
                        peer_.port, limits_.max_connections));
    return SendLibraryReply(503);
  }
  ReadRequest();
}

bool HttpSession::EndLongestIdle() {
  // Another new connection may claim the same one; then look again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::shared_ptr<HttpSession> longest;
    std::chrono::steady_clock::rep longest_since = 0;
    for (auto& session : site_->sessions().Live()) {
      const auto since = session->idle_since_.load(std::memory_order_relaxed);
      if (session.get() == this || since == 0 || (longest && since >= longest_since)) continue;
      longest = session;
      longest_since = since;
    }
    if (!longest) return false;
    if (!longest->idle_since_.compare_exchange_strong(longest_since, 0)) continue;
    LogDebug(SafeFormat("HTTP connection of %s:%d closed to make room: it sent no request",
                        longest->peer_.ip, longest->peer_.port));
    longest->Close();
    return true;
  }
  return false;
}

void HttpSession::Close() {
  boost::asio::post(stream_.get_executor(), [self = shared_from_this()] { self->stream_.close(); });
}

void HttpSession::ReadRequest() {
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(limits_.max_body);
  if (buffer_.size() > 0) return ReadHeader();
  // An idle connection waits for the first byte of its next request; the header's own
  // deadline starts with it.
  stream_.expires_after(limits_.idle);
  idle_since_ = std::chrono::steady_clock::now().time_since_epoch().count();
  stream_.async_read_some(buffer_.prepare(kFirstRead),
                          [self = shared_from_this()](const error_code& error, size_t size) {
                            self->idle_since_ = 0;
                            self->buffer_.commit(size);
                            if (error == boost::asio::error::eof && size == 0) {
                              return self->OnRead(http::error::end_of_stream);
                            }
                            if (error) return self->OnRead(error);
                            self->ReadHeader();
                          });
}

void HttpSession::ReadHeader() {
  stream_.expires_after(limits_.header);
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](const error_code& error, size_t) { self->OnHeader(error); });
}

void HttpSession::OnHeader(const error_code& error) {
  if (error || parser_->is_done()) return OnRead(error);
  // The body's room is taken before it arrives: what the connections hold stays in bounds.
  const auto length = parser_->content_length();
  if (!Take(length ? static_cast<size_t>(*length) : limits_.max_body)) {
    LogDebug(SafeFormat("HTTP request body of %s:%d refused: the bodies' bound is used up",
                        peer_.ip, peer_.port));
    return SendLibraryReply(503);
  }
  stream_.expires_after(limits_.body);
  http::async_read(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](const error_code& error, size_t) { self->OnRead(error); });
}

void HttpSession::OnRead(const error_code& error) {
  if (!error) return HandleRequest();
  if (error == boost::asio::error::operation_aborted) return;
  IdHTTPServer1Exception(boost::system::system_error(error));
  if (!stream_.socket().is_open() || !IsMalformedRequest(error)) return;
  // Tell the client why before closing.
  if (error == http::error::body_limit) return SendLibraryReply(413);
  if (error == http::error::header_limit) return SendLibraryReply(431);
  SendLibraryReply(400);
}

void HttpSession::HandleRequest() {
  stream_.expires_never();
  const HttpRequest& request = parser_->get();
  version_ = request.version();
  head_ = request.method() == http::verb::head;
  const std::string_view target(request.target().data(), request.target().size());
  const bool api = site_->handler().ReachesControllers(target);
  if (!api && !ReachesHandler({request.method_string().data(), request.method_string().size()})) {
    return SendLibraryReply(501);
  }
  if (!api) {
    HttpReply reply;
    return SendAnswer(reply, Answer(reply));
  }
  const bool short_lane = site_->handler().OnShortLane(target);
  // A long body is not even built while the bodies' bound is used up.
  if (!short_lane && site_->held().Full()) {
    HttpReply reply;
    site_->handler().Busy(reply);
    return SendAnswer(reply, true);
  }
  // Nothing else of the session runs until the reply comes back to its strand.
  const int fd = stream_.socket().native_handle();
  boost::asio::post(site_->lane(short_lane), [self = shared_from_this(), short_lane, fd]() mutable {
    auto strand = self->stream_.get_executor();
    // Requests wait here in turn: a long list is not built for a reader that has gone.
    if (!short_lane && SocketPeerHasClosed(fd)) {
      return boost::asio::post(strand, [self = std::move(self)] { self->stream_.close(); });
    }
    auto reply = std::make_shared<HttpReply>();
    const bool answered = self->Answer(*reply);
    boost::asio::post(
        strand, [self = std::move(self), reply, answered] { self->SendAnswer(*reply, answered); });
  });
}

bool HttpSession::Answer(HttpReply& reply) {
  try {
    site_->handler().IdHTTPServer1CommandGet(peer_, parser_->get(), reply);
    return true;
  } catch (const std::exception& error) {
    IdHTTPServer1Exception(error);
    return false;
  }
}

void HttpSession::SendAnswer(HttpReply& reply, bool answered) {
  if (!answered) return SendLibraryReply(500);
  // A long body counts while it is sent; one that does not fit is not sent.
  const size_t length = reply.content_text.size();
  if (!head_ && length > 0 && !Take(length) && length > kShortBody) {
    LogDebug(SafeFormat("HTTP reply of %d bytes to %s:%d refused: the bodies' bound is used up",
                        length, peer_.ip, peer_.port));
    reply = HttpReply();
    ReturnFreeMemory();
    site_->handler().Busy(reply);
  }
  bool keep_alive = site_->keep_alive() && parser_->get().keep_alive() && !reply.close_connection;
  if (reply.cached_file) {
    auto content = std::move(reply.cached_file);
    http::span_body<const char>::value_type span(content->data(), content->size());
    return Send<http::span_body<const char>>(reply, keep_alive, span, std::move(content));
  }
  if (reply.file.is_open()) {
    return Send<http::file_body>(reply, keep_alive, std::move(reply.file));
  }
  Send<http::string_body>(reply, keep_alive, std::move(reply.content_text));
}

template <class Body, class Content>
void HttpSession::Send(const HttpReply& reply, bool keep_alive, Content&& body,
                       std::shared_ptr<const std::string> keep) {
  if (head_) {
    auto out = std::make_shared<Outgoing<http::empty_body>>();
    out->message.version(version_);
    PrepareReply(out->message, reply, keep_alive);
    out->message.content_length(Body::size(body));
    return Write(std::move(out), !keep_alive);
  }
  auto out = std::make_shared<Outgoing<Body>>();
  out->message.version(version_);
  PrepareReply(out->message, reply, keep_alive);
  out->message.body() = std::forward<Content>(body);
  out->message.content_length(Body::size(out->message.body()));
  out->keep = std::move(keep);
  Write(std::move(out), !keep_alive);
}

void HttpSession::SendLibraryReply(unsigned status) {
  auto out = std::make_shared<Outgoing<http::empty_body>>();
  out->message.result(static_cast<http::status>(status));
  out->message.version(version_);
  if (status == 503) out->message.set(http::field::retry_after, "1");
  out->message.keep_alive(false);
  out->message.content_length(0);
  Write(std::move(out), true);
}

// Step by step, so that the deadline is one of progress: a slow reader may take its time, one
// that reads nothing is ended.
template <class Body>
void HttpSession::Write(std::shared_ptr<Outgoing<Body>> out, bool close) {
  if (!out->serializer) out->serializer.emplace(out->message);
  stream_.expires_after(limits_.send);
  http::async_write_some(
      stream_, *out->serializer,
      [self = shared_from_this(), out, close](const error_code& error, size_t) mutable {
        if (!error && !out->serializer->is_done()) return self->Write(std::move(out), close);
        out.reset();  // the body goes before its room is given back
        self->OnWrite(error, close);
      });
}

void HttpSession::OnWrite(const error_code& error, bool close) {
  stream_.expires_never();
  parser_.reset();
  GiveBack();
  if (error) {
    if (error != boost::asio::error::operation_aborted) {
      IdHTTPServer1Exception(boost::system::system_error(error));
    }
    return;
  }
  if (!close) return ReadRequest();
  error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  // Unread input at the close would reset the connection, and the reply with it: what the
  // client still sends is read and dropped, for a short while, or until a new connection
  // needs the room.
  stream_.expires_after(kLinger);
  idle_since_ = std::chrono::steady_clock::now().time_since_epoch().count();
  DropInput();
}

void HttpSession::DropInput() {
  buffer_.clear();
  stream_.async_read_some(buffer_.prepare(kFirstRead),
                          [self = shared_from_this()](const error_code& error, size_t) {
                            if (!error) self->DropInput();
                          });
}

bool HttpSession::Take(size_t bytes) {
  if (!site_->held().TryTake(bytes)) return false;
  held_ += bytes;
  return true;
}

void HttpSession::GiveBack() {
  site_->held().Give(held_);
  // A long body's pages go back to the system rather than stay resident after a burst.
  if (held_ >= kLargeBufferBytes) ReturnFreeMemory();
  held_ = 0;
}

void HttpSession::IdHTTPServer1Exception(const std::exception& error) {
  ReportException("TForm1.IdHTTPServer1Exception", &error);
  auto* system_error = dynamic_cast<const boost::system::system_error*>(&error);
  bool orderly_close = system_error && system_error->code() == http::error::end_of_stream;
  tcp::socket& socket = stream_.socket();
  if (!orderly_close || site_->keep_alive() || !socket.is_open()) return;
  LogError("AThread.Connection.Disconnect CALL");
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  LogError("AThread.Connection.Disconnect EXIT");
  LogError("AThread.Connection.InputBuffer.Clear CALL");
  buffer_.consume(buffer_.size());
  LogError("AThread.Connection.InputBuffer.Clear EXIT");
}

}  // namespace grevik
