// The command listener: TCP bindings that accept command connections forever, each served by a
// Session on a strand of its own, until the listener is deactivated.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/accept_loop.h"
#include "server/output_budget.h"
#include "server/session.h"
#include "support/session_set.h"

namespace grevik {

class CommandListener {
 public:
  CommandListener(boost::asio::io_context& io, ConnectionEvents& events);
  ~CommandListener();
  CommandListener(const CommandListener&) = delete;
  CommandListener& operator=(const CommandListener&) = delete;

  // Replaces the bindings by one per item of the host text, all at port. With none, activation
  // binds all local IPv4 addresses at port.
  void SetBindings(const std::string& tcp_host, int port);
  // Opens every binding and starts accepting. Throws std::runtime_error when one cannot be
  // opened; none stays open then.
  void Activate();
  // Closes the bindings and every open connection, and waits until each connection has run its
  // disconnect event. Call while the io_context runs, from a thread that does not run it.
  void Deactivate();

  // The addresses actually bound (port 0 resolved).
  std::vector<boost::asio::ip::tcp::endpoint> LocalEndpoints() const;

  // The bound on the output of all connections together: past it, the connections that hold
  // the most are ended (each with a log line) until the rest fits.
  void SetOutputLimit(int64_t bytes) { budget_->SetLimit(bytes); }
  const OutputBudget& output() const { return *budget_; }

 private:
  void StartSession(boost::asio::ip::tcp::socket socket);
  void TrimOutput();

  boost::asio::io_context& io_;
  ConnectionEvents& events_;
  int port_ = 0;
  std::vector<std::string> hosts_;
  SessionSet<Session> sessions_;
  AcceptLoop accept_;

  // Shared with the sessions, whose last handlers may outlive the listener.
  std::shared_ptr<OutputBudget> budget_;
  std::atomic<bool> trim_posted_{false};
};

}  // namespace grevik
