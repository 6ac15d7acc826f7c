// The command listener: TCP bindings that accept command connections forever, until the
// listener is deactivated. Every connection is a Session on the listener's own thread: the
// commands of all connections run under one lock anyway, and one thread serves them without
// handing sockets between threads or making the connections wait for each other's lock.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/accept_loop.h"
#include "server/io_thread.h"
#include "server/output_budget.h"
#include "server/session.h"
#include "support/session_set.h"

namespace grevik {

class CommandListener {
 public:
  // The output trimming runs on io; the bindings and the connections on a thread of their own.
  // events and counters must outlive the listener.
  CommandListener(boost::asio::io_context& io, ConnectionEvents& events, ServerCounters& counters);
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
  // disconnect event. Call from a thread that runs no handler of the listener.
  void Deactivate();

  // The addresses actually bound (port 0 resolved).
  std::vector<boost::asio::ip::tcp::endpoint> LocalEndpoints() const;

  // The bound on the output of all connections together: past it, the connections that hold
  // the most are ended (each with a log line) until the rest fits.
  void SetOutputLimit(int64_t bytes) { budget_->SetLimit(bytes); }
  const OutputBudget& output() const { return *budget_; }
  // The same bound, for output of others that counts against it (the HTTP bodies).
  std::shared_ptr<OutputBudget> shared_output() const { return budget_; }

 private:
  void StartSession(boost::asio::ip::tcp::socket socket);
  void TrimOutput();

  // First, so that it goes last: the sessions' sockets belong to its io_context.
  IoThread sessions_thread_;
  boost::asio::io_context& io_;
  ConnectionEvents& events_;
  ServerCounters& counters_;
  int port_ = 0;
  std::vector<std::string> hosts_;
  SessionSet<Session> sessions_;
  AcceptLoop accept_;

  // Shared with the sessions, whose last handlers may outlive the listener.
  std::shared_ptr<OutputBudget> budget_;
  std::atomic<bool> trim_posted_{false};
};

}  // namespace grevik
