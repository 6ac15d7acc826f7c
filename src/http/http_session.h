// One HTTP connection: reads requests with Beast, hands GET, POST and HEAD to the request
// handler and writes the replies, one request at a time, on a strand of its own.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "http/api_router.h"
#include "http/request_handler.h"
#include "support/session_set.h"

namespace grevik {

class HttpSession;

// What every connection of one server shares. Connections keep it alive, so it outlives the
// server object while the last ones end.
class HttpSite {
 public:
  explicit HttpSite(std::string wwwroot) : handler_(std::move(wwwroot), router_) {}
  HttpSite(const HttpSite&) = delete;
  HttpSite& operator=(const HttpSite&) = delete;

  TApiRouter& router() { return router_; }
  const TRequestHandler& handler() const { return handler_; }

  // The "KeepAlive" setting of the last start.
  bool keep_alive() const { return keep_alive_.load(std::memory_order_relaxed); }
  void set_keep_alive(bool on) { keep_alive_.store(on, std::memory_order_relaxed); }

  // The open connections: each adds itself when it starts and removes itself when it goes.
  SessionSet<HttpSession>& sessions() { return sessions_; }

  // The thread that answers "/api/" requests: a controller copies under RegistryLock and waits
  // for its body, which must never keep an io thread from the workstations.
  boost::asio::thread_pool& controllers() { return controllers_; }

 private:
  TApiRouter router_;
  TRequestHandler handler_;
  std::atomic<bool> keep_alive_{false};
  SessionSet<HttpSession> sessions_;
  boost::asio::thread_pool controllers_{1};  // last: joined before the rest goes
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // The socket's executor must be a strand: every step of the session runs on it.
  HttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<HttpSite> site);
  ~HttpSession();

  // Registers the connection and reads its first request.
  void Start();
  // Ends the connection from any thread.
  void Close();

 private:
  void ReadRequest();
  void OnRead(const boost::system::error_code& error);
  void HandleRequest();
  // Runs the handler for the request read; false (reported) when it threw.
  bool Answer(HttpReply& reply);
  // Sends the handler's reply, or 500 when it threw.
  void SendAnswer(HttpReply& reply, bool answered);
  // Replies of the library itself (bad requests, other methods): empty, then the close.
  void SendLibraryReply(unsigned status);
  // Fills slot as the reply with body and writes it.
  template <class Body, class Content>
  void Send(std::optional<boost::beast::http::response<Body>>& slot, const HttpReply& reply,
            bool keep_alive, Content&& body);
  template <class Body>
  void Write(std::optional<boost::beast::http::response<Body>>& reply, bool close);
  void OnWrite(const boost::system::error_code& error, bool close);
  // Reports an error that ends the handling of the connection.
  void IdHTTPServer1Exception(const std::exception& error);

  boost::asio::ip::tcp::socket socket_;
  std::shared_ptr<HttpSite> site_;
  HttpPeer peer_;
  unsigned version_ = 11;  // HTTP version of the request being answered
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::optional<boost::beast::http::response<boost::beast::http::string_body>> text_reply_;
  std::optional<boost::beast::http::response<boost::beast::http::file_body>> file_reply_;
  // A cached file's reply points into the content, held until it is written.
  std::shared_ptr<const std::string> cached_content_;
  std::optional<boost::beast::http::response<boost::beast::http::span_body<const char>>>
      cached_reply_;
};

}  // namespace grevik
