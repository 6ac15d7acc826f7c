// The accepting side of a TCP listener: bindings that accept connections until closed. Every
// accepted socket gets a strand of its own. A failed accept (a full descriptor table and the
// like) is reported and tried again after a pause, instead of spinning on the same failure.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <functional>
#include <memory>
#include <vector>

namespace grevik {

class AcceptLoop {
 public:
  // Runs for each accepted socket, on a thread of the io_context.
  using Accepted = std::function<void(boost::asio::ip::tcp::socket socket)>;
  // Runs for each failed accept, before the pause; may be empty.
  using Failed = std::function<void(const boost::system::error_code& error)>;

  AcceptLoop(boost::asio::io_context& io, Accepted accepted, Failed failed = nullptr);
  // Closes.
  ~AcceptLoop();
  AcceptLoop(const AcceptLoop&) = delete;
  AcceptLoop& operator=(const AcceptLoop&) = delete;

  // Binds and listens on every endpoint (after closing what was open) and starts accepting.
  // Throws boost::system::system_error when one cannot be opened; none stays open then.
  void Open(const std::vector<boost::asio::ip::tcp::endpoint>& endpoints,
            int backlog = boost::asio::socket_base::max_listen_connections);
  // Closes every binding. Once it returns, no callback runs any more, so their captures may
  // go. Any thread but a callback's; the io_context need not run.
  void Close();

  bool IsOpen() const;
  // The addresses actually bound (port 0 resolved).
  std::vector<boost::asio::ip::tcp::endpoint> LocalEndpoints() const;

 private:
  struct State;

  boost::asio::io_context& io_;
  Accepted accepted_;
  Failed failed_;
  // Shared with the armed handlers, which may complete after Close.
  std::shared_ptr<State> state_;
};

}  // namespace grevik
