#include "http/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "http/http_session.h"
#include "i18n/text_table.h"
#include "log/log.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

using boost::asio::ip::tcp;
using boost::system::error_code;

// The listening socket and its accept loop. Pending handlers keep it alive; the mutex keeps
// the accept loop and Close from touching the acceptor at the same time.
class HttpListener : public std::enable_shared_from_this<HttpListener> {
 public:
  HttpListener(boost::asio::io_context& io, std::shared_ptr<HttpSite> site)
      : io_(io), site_(std::move(site)), acceptor_(io), retry_(io) {}

  // Binds and listens; throws boost::system::system_error when that fails.
  void Open(const tcp::endpoint& endpoint, int backlog) {
    std::lock_guard hold(mutex_);
    try {
      acceptor_.open(endpoint.protocol());
      acceptor_.set_option(tcp::acceptor::reuse_address(true));
      acceptor_.bind(endpoint);
      acceptor_.listen(backlog);
    } catch (...) {
      error_code ignored;
      acceptor_.close(ignored);
      throw;
    }
    Accept();
  }

  void Close() {
    std::lock_guard hold(mutex_);
    error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
  }

  bool IsOpen() const {
    std::lock_guard hold(mutex_);
    return acceptor_.is_open();
  }

  tcp::endpoint LocalEndpoint() const {
    std::lock_guard hold(mutex_);
    error_code ignored;
    return acceptor_.is_open() ? acceptor_.local_endpoint(ignored) : tcp::endpoint();
  }

 private:
  // Called with the mutex held.
  void Accept() {
    acceptor_.async_accept(
        boost::asio::make_strand(io_),
        [self = shared_from_this()](const error_code& error, tcp::socket socket) {
          self->OnAccept(error, std::move(socket));
        });
  }

  void OnAccept(const error_code& error, tcp::socket socket) {
    if (!error) std::make_shared<HttpSession>(std::move(socket), site_)->Start();
    std::lock_guard hold(mutex_);
    if (!acceptor_.is_open()) return;
    if (!error) return Accept();
    // Out of descriptors and the like: pause instead of spinning on the same failure.
    retry_.expires_after(std::chrono::milliseconds(100));
    retry_.async_wait([self = shared_from_this()](const error_code& cancelled) {
      if (cancelled) return;
      std::lock_guard hold(self->mutex_);
      if (self->acceptor_.is_open()) self->Accept();
    });
  }

  boost::asio::io_context& io_;
  std::shared_ptr<HttpSite> site_;
  mutable std::mutex mutex_;
  tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
};

namespace {

tcp::endpoint BindingEndpoint(std::string ip, int port) {
  if (port < 0 || port > 65535) throw std::out_of_range(SafeFormat("Invalid port %d", port));
  // An empty address means every local address, as with no address at all.
  if (ip.empty()) ip = "0.0.0.0";
  return tcp::endpoint(boost::asio::ip::make_address(ip), static_cast<unsigned short>(port));
}

}  // namespace

HttpServer::HttpServer(boost::asio::io_context& io, std::string wwwroot)
    : io_(io), site_(std::make_shared<HttpSite>(std::move(wwwroot))) {}

HttpServer::~HttpServer() {
  Stop();
}

void HttpServer::AddController(const std::string& prefix, TApiController controller,
                                std::string content_type) {
  site_->router().AddController(prefix, std::move(controller), std::move(content_type));
}

void HttpServer::SetApiPeerFilter(std::function<bool(const std::string& peer_ip)> refused) {
  site_->router().SetPeerFilter(std::move(refused));
}

void HttpServer::StartHTTPServer() {
  try {
    Stop();
    start_error_.clear();
    int backlog = ReadIniInteger("HTTPServer", "ListenQueue", 15);
    site_->set_keep_alive(ReadIniInteger("HTTPServer", "KeepAlive", 0) == 1);
    terminate_wait_ms_ = ReadIniInteger("HTTPServer", "TerminateWaitTime", 5000);
    std::string ip = ReadIniString("HTTPServer", "BindingIp", "0.0.0.0");
    int port = ReadIniInteger("HTTPServer", "BindingPort", 7711);
    site_->Reopen();
    try {
      auto listener = std::make_shared<HttpListener>(io_, site_);
      listener->Open(BindingEndpoint(ip, port), backlog);
      listener_ = std::move(listener);
    } catch (const std::exception& error) {
      start_error_ = error.what();
      LogNote(SafeFormat("Start: EXCEPTION.Message=%s", error.what()));
    }
    LogNote(SafeFormat("IdHTTPServer1 %s", GetText(Active() ? kTextRunning : kTextStopped)));
  } catch (...) {
    // Start-up goes on without HTTP.
  }
}

void HttpServer::Stop() {
  if (!listener_) return;
  listener_->Close();
  listener_.reset();
  site_->CloseAll(terminate_wait_ms_);
}

bool HttpServer::Active() const {
  return listener_ && listener_->IsOpen();
}

unsigned short HttpServer::Port() const {
  return LocalEndpoint().port();
}

boost::asio::ip::tcp::endpoint HttpServer::LocalEndpoint() const {
  return listener_ ? listener_->LocalEndpoint() : tcp::endpoint();
}

}  // namespace grevik
