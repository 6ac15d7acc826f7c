// The HTTP endpoint of the server process (the component IdHTTPServer1): one listening
// binding on the server's io_context, static files from wwwroot, "/api/" controllers.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <string>

#include "http/api_router.h"
#include "http/held_bytes.h"
#include "platform/accept_loop.h"
#include "platform/program_file.h"

namespace grevik {

class HttpSite;

// Construct, add controllers, start and stop from one thread; the io_context's threads do the
// serving.
class HttpServer {
 public:
  // Serves files from the folder wwwroot; inactive until StartHTTPServer. The io_context must
  // outlive the server and be run by other threads while the server is active.
  explicit HttpServer(boost::asio::io_context& io,
                      std::string wwwroot = ProgramFolder() + "wwwroot");
  // Stops the server.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Adds a controller for the paths under prefix; call before StartHTTPServer.
  void AddController(const std::string& prefix, ApiController controller,
                     std::string content_type = "application/json", ApiLane lane = ApiLane::kLong);
  // Black-listed peers: see ApiRouter::SetPeerFilter. Call before StartHTTPServer.
  void SetApiPeerFilter(std::function<bool(const std::string& peer_ip)> refused);

  // The server-wide output bound that request and reply bodies count against as well (see
  // HeldBytes). Call before StartHTTPServer.
  void SetOutputBound(HeldBytes::TryAdd try_add, HeldBytes::Remove remove);

  // Applies the [HTTPServer] settings (ListenQueue, KeepAlive, TerminateWaitTime, BindingIp,
  // BindingPort, the timeouts and bounds of HttpLimits, MaxHeldMB) and starts listening; logs
  // the outcome. A failed bind leaves the server inactive. Never throws.
  void StartHTTPServer();

  // Stops listening, closes every open connection and waits up to TerminateWaitTime for them
  // to end. Call from a thread that does not run the io_context (or while others run it).
  void Stop();

  bool Active() const;
  // The port being listened on (BindingPort 0 picks a free one); 0 when inactive.
  unsigned short Port() const;
  // The address and port being listened on; port 0 when inactive.
  boost::asio::ip::tcp::endpoint LocalEndpoint() const;
  // "<BindingIp>:<port>": the address as the settings give it, the port as Port() does.
  std::string ListeningText() const;
  // Why the last start found no binding; empty when it listens.
  const std::string& StartError() const { return start_error_; }

 private:
  std::shared_ptr<HttpSite> site_;
  AcceptLoop accept_;
  int terminate_wait_ms_ = 5000;
  std::string binding_ip_ = "0.0.0.0";
  std::string start_error_;
};

}  // namespace grevik
