#include "http/http_session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/system/system_error.hpp>
#include <utility>

#include "log/log.h"
#include "log/report_exception.h"
#include "support/ansi.h"

namespace grevik {
namespace {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;
using boost::system::error_code;

// Requests are small: a header block and at most a modest POST body.
constexpr uint32_t kHeaderLimit = 16 * 1024;
constexpr uint64_t kBodyLimit = 1024 * 1024;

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

bool ReachesHandler(boost::beast::string_view method) {
  std::string upper = AsciiUpperCase({method.data(), method.size()});
  return upper == "GET" || upper == "POST" || upper == "HEAD";
}

}  // namespace

HttpSession::HttpSession(tcp::socket socket, std::shared_ptr<HttpSite> site)
    : socket_(std::move(socket)), site_(std::move(site)) {
  error_code ignored;
  tcp::endpoint remote = socket_.remote_endpoint(ignored);
  peer_.ip = remote.address().to_string(ignored);
  peer_.port = remote.port();
  socket_.set_option(tcp::no_delay(true), ignored);
}

HttpSession::~HttpSession() {
  site_->sessions().Remove(this);
}

void HttpSession::Start() {
  if (site_->sessions().Add(shared_from_this())) ReadRequest();
}

void HttpSession::Close() {
  boost::asio::post(socket_.get_executor(), [self = shared_from_this()] {
    error_code ignored;
    self->socket_.close(ignored);
  });
}

void HttpSession::ReadRequest() {
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(kBodyLimit);
  http::async_read(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](const error_code& error, size_t) { self->OnRead(error); });
}

void HttpSession::OnRead(const error_code& error) {
  if (!error) return HandleRequest();
  if (error == boost::asio::error::operation_aborted) return;
  IdHTTPServer1Exception(boost::system::system_error(error));
  if (!socket_.is_open() || !IsMalformedRequest(error)) return;
  // Tell the client why before closing.
  if (error == http::error::body_limit) return SendLibraryReply(413);
  if (error == http::error::header_limit) return SendLibraryReply(431);
  SendLibraryReply(400);
}

void HttpSession::HandleRequest() {
  const HttpRequest& request = parser_->get();
  version_ = request.version();
  if (!ReachesHandler(request.method_string())) return SendLibraryReply(501);
  if (!site_->handler().ReachesControllers({request.target().data(), request.target().size()})) {
    HttpReply reply;
    return SendAnswer(reply, Answer(reply));
  }
  // Nothing else of the session runs until the reply comes back to its strand.
  boost::asio::post(site_->controllers(), [self = shared_from_this()]() mutable {
    auto reply = std::make_shared<HttpReply>();
    const bool answered = self->Answer(*reply);
    auto strand = self->socket_.get_executor();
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
  bool keep_alive = site_->keep_alive() && parser_->get().keep_alive() && !reply.close_connection;
  if (reply.cached_file) {
    cached_content_ = std::move(reply.cached_file);
    return Send(
        cached_reply_, reply, keep_alive,
        http::span_body<const char>::value_type(cached_content_->data(), cached_content_->size()));
  }
  if (reply.file.is_open()) return Send(file_reply_, reply, keep_alive, std::move(reply.file));
  Send(text_reply_, reply, keep_alive, std::move(reply.content_text));
}

template <class Body, class Content>
void HttpSession::Send(std::optional<http::response<Body>>& slot, const HttpReply& reply,
                       bool keep_alive, Content&& body) {
  slot.emplace();
  slot->version(version_);
  PrepareReply(*slot, reply, keep_alive);
  slot->body() = std::forward<Content>(body);
  slot->content_length(http::response<Body>::body_type::size(slot->body()));
  Write(slot, !keep_alive);
}

void HttpSession::SendLibraryReply(unsigned status) {
  text_reply_.emplace(static_cast<http::status>(status), version_);
  text_reply_->keep_alive(false);
  text_reply_->content_length(0);
  Write(text_reply_, true);
}

template <class Body>
void HttpSession::Write(std::optional<http::response<Body>>& reply, bool close) {
  http::async_write(socket_, *reply,
                    [self = shared_from_this(), close](const error_code& error, size_t) {
                      self->OnWrite(error, close);
                    });
}

void HttpSession::OnWrite(const error_code& error, bool close) {
  text_reply_.reset();
  file_reply_.reset();
  cached_reply_.reset();
  cached_content_.reset();
  if (error) {
    if (error != boost::asio::error::operation_aborted) {
      IdHTTPServer1Exception(boost::system::system_error(error));
    }
    return;
  }
  if (!close) return ReadRequest();
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
}

void HttpSession::IdHTTPServer1Exception(const std::exception& error) {
  ReportException("TForm1.IdHTTPServer1Exception", &error);
  auto* system_error = dynamic_cast<const boost::system::system_error*>(&error);
  bool orderly_close = system_error && system_error->code() == http::error::end_of_stream;
  if (!orderly_close || site_->keep_alive() || !socket_.is_open()) return;
  LogError("AThread.Connection.Disconnect CALL");
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  LogError("AThread.Connection.Disconnect EXIT");
  LogError("AThread.Connection.InputBuffer.Clear CALL");
  buffer_.consume(buffer_.size());
  LogError("AThread.Connection.InputBuffer.Clear EXIT");
}

}  // namespace grevik
