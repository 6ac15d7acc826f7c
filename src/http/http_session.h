// One HTTP connection: reads requests with Beast, hands GET, POST and HEAD (and any method on
// an "/api/" path) to the request handler and writes the replies, one request at a time, on a
// strand of its own. Every wait has a deadline: a request's first byte, its header, its body,
// and each step of a reply's sending.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "http/api_router.h"
#include "http/held_bytes.h"
#include "http/request_handler.h"
#include "support/session_set.h"

namespace grevik {

class HttpSession;

// The [HTTPServer] limits of a start.
struct HttpLimits {
  std::chrono::milliseconds idle{15000};    // IdleTimeout: until a request's first byte
  std::chrono::milliseconds header{10000};  // HeaderTimeout: from there to the header's end
  std::chrono::milliseconds body{30000};    // BodyTimeout: for the whole request body
  std::chrono::milliseconds send{30000};    // SendTimeout: a reply's sending without progress
  uint64_t max_body = 1024 * 1024;          // MaxBodyKB
  int max_connections = 256;                // MaxConnections, within the descriptor share
};

// What every connection of one server shares. Connections keep it alive, so it outlives the
// server object while the last ones end.
class HttpSite {
 public:
  explicit HttpSite(std::string wwwroot) : handler_(std::move(wwwroot), router_) {}
  HttpSite(const HttpSite&) = delete;
  HttpSite& operator=(const HttpSite&) = delete;

  ApiRouter& router() { return router_; }
  const RequestHandler& handler() const { return handler_; }

  // The "KeepAlive" setting of the last start.
  bool keep_alive() const { return keep_alive_.load(std::memory_order_relaxed); }
  void set_keep_alive(bool on) { keep_alive_.store(on, std::memory_order_relaxed); }

  HttpLimits limits() const {
    std::lock_guard hold(limits_mutex_);
    return limits_;
  }
  void set_limits(const HttpLimits& limits) {
    std::lock_guard hold(limits_mutex_);
    limits_ = limits;
  }

  // The open connections: each adds itself when it starts and removes itself when it goes.
  SessionSet<HttpSession>& sessions() { return sessions_; }
  // How many connections exist, those being refused included.
  std::atomic<int>& connections() { return connections_; }
  // The request and reply bodies the connections hold.
  HeldBytes& held() { return held_; }

  // The threads that answer "/api/" requests: a controller copies under RegistryLock and waits
  // for its body, which must never keep an io thread from the workstations. Short answers
  // (status, health, metrics) have a thread of their own, so that they never wait behind
  // the long lists.
  boost::asio::thread_pool& lane(bool short_lane) { return short_lane ? short_lane_ : long_lane_; }

 private:
  ApiRouter router_;
  RequestHandler handler_;
  std::atomic<bool> keep_alive_{false};
  mutable std::mutex limits_mutex_;
  HttpLimits limits_;
  SessionSet<HttpSession> sessions_;
  std::atomic<int> connections_{0};
  HeldBytes held_;
  // Last: joined before the rest goes.
  boost::asio::thread_pool long_lane_{1};
  boost::asio::thread_pool short_lane_{1};
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // The socket's executor must be a strand: every step of the session runs on it.
  HttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<HttpSite> site);
  ~HttpSession();

  // Registers the connection and reads its first request. Past MaxConnections the connection
  // that has waited longest for a request makes room; with none waiting this one answers 503
  // and closes instead.
  void Start();
  // Ends the connection from any thread.
  void Close();

 private:
  template <class Body>
  struct Outgoing;

  // Closes the connection that has waited longest for a request; false when none waits.
  bool EndLongestIdle();
  void ReadRequest();
  void ReadHeader();
  void OnHeader(const boost::system::error_code& error);
  void OnRead(const boost::system::error_code& error);
  void HandleRequest();
  // Runs the handler for the request read; false (reported) when it threw.
  bool Answer(HttpReply& reply);
  // Sends the handler's reply, or 500 when it threw.
  void SendAnswer(HttpReply& reply, bool answered);
  // Replies of the library itself (bad requests, other methods, too many connections): no
  // content, then the close.
  void SendLibraryReply(unsigned status);
  // The reply with body, or only its header (with the body's length) for a HEAD.
  template <class Body, class Content>
  void Send(const HttpReply& reply, bool keep_alive, Content&& body,
            std::shared_ptr<const std::string> keep = nullptr);
  template <class Body>
  void Write(std::shared_ptr<Outgoing<Body>> out, bool close);
  void OnWrite(const boost::system::error_code& error, bool close);
  // Reads and drops input until the client closes or the deadline passes.
  void DropInput();
  // Counts bytes the connection holds against the bodies' bounds; false when they do not fit.
  bool Take(size_t bytes);
  void GiveBack();
  // Reports an error that ends the handling of the connection.
  void IdHTTPServer1Exception(const std::exception& error);

  boost::beast::tcp_stream stream_;
  std::shared_ptr<HttpSite> site_;
  HttpLimits limits_;
  HttpPeer peer_;
  unsigned version_ = 11;  // HTTP version of the request being answered
  bool head_ = false;      // the request being answered is a HEAD
  size_t held_ = 0;        // counted in site_->held()
  // When the wait for a request's first byte, or the closing read, began (steady clock ticks); 0
  // while there is none. Other connections read it, and claim it to close this one.
  std::atomic<std::chrono::steady_clock::rep> idle_since_{0};
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
};

}  // namespace grevik
