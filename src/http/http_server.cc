/*
 * Connects the accept loop, the settings and the HttpSite that the sessions share. A start ends an
 * earlier run, loads the settings into the site, reopens the session set and only then listens; an
 * accepted socket becomes an HttpSession of its own. Stopping closes the listener first and the
 * sessions after it. Controllers, peer filter and output bound are passed on to the site.
 */
#include "http/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "http/http_session.h"
#include "i18n/text_table.h"
#include "log/log.h"
#include "platform/descriptor_limit.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

using boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

tcp::endpoint BindingEndpoint(std::string ip, int port) {
  // Checked before the cast below, which would turn 65536 into 0, the port number that asks for a
  // free port.
  if (port < 0 || port > 65535) throw std::out_of_range(SafeFormat("Invalid port %d", port));
  // An empty address means every local address, as with no address at all.
  if (ip.empty()) ip = "0.0.0.0";
  return tcp::endpoint(boost::asio::ip::make_address(ip), static_cast<unsigned short>(port));
}

// Zero or a negative value gives the fallback, so a setting cannot switch a deadline off.
std::chrono::milliseconds ReadTimeout(const char* key, std::chrono::milliseconds fallback) {
  const int value = ReadIniInteger("HTTPServer", key, static_cast<int>(fallback.count()));
  return value > 0 ? std::chrono::milliseconds(value) : fallback;
}

int ReadPositive(const char* key, int fallback) {
  const int value = ReadIniInteger("HTTPServer", key, fallback);
  return value > 0 ? value : fallback;
}

HttpLimits ReadLimits() {
  HttpLimits limits;
  limits.idle = ReadTimeout("IdleTimeout", limits.idle);
  limits.header = ReadTimeout("HeaderTimeout", limits.header);
  limits.body = ReadTimeout("BodyTimeout", limits.body);
  limits.send = ReadTimeout("SendTimeout", limits.send);
  // Widened before multiplying, so a large setting cannot overflow an int; the default 1024 gives
  // 1048576 bytes.
  limits.max_body = static_cast<uint64_t>(ReadPositive("MaxBodyKB", 1024)) * 1024;
  limits.max_connections = ReadPositive("MaxConnections", limits.max_connections);
  // The workstations come first: HTTP takes at most a quarter of the descriptors.
  const int64_t share = DescriptorLimit() / 4;
  // With 1024 descriptors the share is 256, which lowers a larger MaxConnections; a share of 0
  // leaves the setting as it is.
  if (share > 0 && share < limits.max_connections) {
    limits.max_connections = static_cast<int>(share);
  }
  return limits;
}

}  // namespace

// The accept callback holds the site itself, not the server, so sessions can keep the site alive
// beyond the server's end.
HttpServer::HttpServer(boost::asio::io_context& io, std::string wwwroot)
    : site_(std::make_shared<HttpSite>(std::move(wwwroot))),
      accept_(io, [site = site_](tcp::socket socket) {
        std::make_shared<HttpSession>(std::move(socket), site)->Start();
      }) {}

HttpServer::~HttpServer() {
  Stop();
}

void HttpServer::AddController(const std::string& prefix, ApiController controller,
                               std::string content_type, ApiLane lane) {
  site_->router().AddController(prefix, std::move(controller), std::move(content_type), lane);
}

void HttpServer::SetOutputBound(HeldBytes::TryAdd try_add, HeldBytes::Remove remove) {
  site_->held().SetServerBound(std::move(try_add), std::move(remove));
}

void HttpServer::SetApiPeerFilter(std::function<bool(const std::string& peer_ip)> refused) {
  site_->router().SetPeerFilter(std::move(refused));
}

void HttpServer::StartHTTPServer() {
  try {
    // Still waits with the previous TerminateWaitTime, as the new one is read further down.
    Stop();
    start_error_.clear();
    int backlog = ReadIniInteger("HTTPServer", "ListenQueue", 15);
    site_->set_keep_alive(ReadIniInteger("HTTPServer", "KeepAlive", 0) == 1);
    terminate_wait_ms_ = ReadIniInteger("HTTPServer", "TerminateWaitTime", 5000);
    binding_ip_ = ReadIniString("HTTPServer", "BindingIp", "0.0.0.0");
    int port = ReadIniInteger("HTTPServer", "BindingPort", 7711);
    const HttpLimits limits = ReadLimits();
    site_->set_limits(limits);
    // Shifted as 64 bits: 64 becomes 67108864 bytes, while 2048 would already overflow an int.
    site_->held().SetLimit(int64_t{ReadPositive("MaxHeldMB", 64)} << 20);
    LogInfo(SafeFormat("HTTPServer: MaxConnections=%d MaxHeldMB=%d", limits.max_connections,
                       site_->held().Limit() >> 20));
    // Has to precede the listener: a session that the set does not accept returns from Start
    // without reading.
    site_->sessions().Reopen();
    try {
      accept_.Open({BindingEndpoint(binding_ip_, port)}, backlog);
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
  if (!accept_.IsOpen()) return;
  // The listener closes first, so that no new connection joins the sessions being closed.
  accept_.Close();
  site_->sessions().CloseAll(std::chrono::milliseconds(terminate_wait_ms_));
}

bool HttpServer::Active() const {
  return accept_.IsOpen();
}

unsigned short HttpServer::Port() const {
  return LocalEndpoint().port();
}

std::string HttpServer::ListeningText() const {
  return SafeFormat("%s:%d", binding_ip_, static_cast<int>(Port()));
}

boost::asio::ip::tcp::endpoint HttpServer::LocalEndpoint() const {
  auto endpoints = accept_.LocalEndpoints();
  return endpoints.empty() ? tcp::endpoint() : endpoints.front();
}

}  // namespace grevik
