// TForm1: the server's main object. It owns the server state, the client registry, the command
// table and the command listener from its creation to the end of the process, and handles the
// listener's connection events.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_server.h"
#include "locks/lock2_commands.h"
#include "locks/lock_commands.h"
#include "locks/locks.h"
#include "locks/locks2.h"
#include "notify/changes.h"
#include "notify/notify_all_commands.h"
#include "notify/notify_commands.h"
#include "notify/subscribes.h"
#include "protocol/command_table.h"
#include "protocol/line_handler.h"
#include "protocol/server_state.h"
#include "registry/access_list_watch.h"
#include "registry/clients.h"
#include "registry/operator_view.h"
#include "registry/registry_commands.h"
#include "server/api_controllers.h"
#include "server/command_listener.h"
#include "server/maintenance_cycle.h"
#include "server/session.h"
#include "server/timer_thread.h"

namespace grevik {

class TForm1 : public ConnectionEvents {
 public:
  // Builds the tables and the command table; the listener stays closed until FormCreate.
  TForm1(boost::asio::io_context& io, OperatorView& view);

  // Reads the SERVER settings and opens the command listener. Throws std::runtime_error when
  // the listener cannot be activated; the tables stay usable and the process may run on.
  void FormCreate();
  // Stops the maintenance thread, then closes both listeners; every open connection runs its
  // disconnect handling first. Call while the io_context runs, from a thread that does not
  // run it.
  void FormDestroy();

  // The addresses the command listener bound; none while it is not active.
  std::vector<boost::asio::ip::tcp::endpoint> CommandEndpoints() const {
    return listener_.LocalEndpoints();
  }
  const HttpServer& http() const { return http_; }
  // Called after each maintenance cycle with the number of clients, on the maintenance thread
  // with RegistryLock held: must not block. Set before FormCreate.
  std::function<void(int clients)> AfterMaintenance;
  ServerState& state() { return state_; }
  // The tables the operator window shows.
  const TClients& clients() const { return clients_; }
  const TLocks& locks() const { return locks_; }

  void IdTCPServerConnect(Connection& connection) override;
  size_t RunLines(Connection& connection, std::span<const std::string_view> lines) override;
  void IdTCPServerException(Connection& connection, const std::string& message) override;
  void IdTCPServerDisconnect(Connection& connection) override;

 private:
  void BuildCommandTable();
  // Lets the connection list export follow crowds of registrations at a pace (on a timer).
  void PaceConnectListExports(boost::asio::io_context& io);
  // The paced export left due, if any; its error is reported, not thrown.
  void RunDueConnectListExport();
  void ReadServerSettings(const std::string& file);

  OperatorView& view_;
  // First, so that it goes last: everything below uses it.
  ServerState state_;
  // The tables, in the order they are made.
  TClients clients_{state_, view_};
  TLocks locks_{state_};
  TLocks2 locks2_{state_};
  TSubscribes subscribes_{state_};
  TSubscribes subscribes_all_{state_};
  ChangeBudget change_budget_;  // both queues together
  TChanges changes_{state_, &change_budget_};
  TChanges changes_all_{state_, &change_budget_};

  RegistryCommands registry_commands_;
  LockCommands lock_commands_;
  Lock2Commands lock2_commands_;
  NotifyCommands notify_commands_;
  NotifyAllCommands notify_all_commands_;
  CommandTable commands_;
  CommandListener listener_;
  // Before http_, whose controllers call it: the listener stops before it goes.
  ApiControllers api_;
  HttpServer http_;
  std::unique_ptr<MaintenanceCycle> maintenance_;  // made once the SERVER settings are read
  TTimerThread timer_thread_{state_.registry_lock};
  AccessListWatch access_list_watch_{state_.access_lists};
  // The paced connection list export's timer; used on its strand only.
  std::unique_ptr<boost::asio::steady_timer> export_timer_;

  // SERVER settings, read once by FormCreate; the last two steer the maintenance cycle.
  std::string tcp_host_;
  int tcp_port_ = 0;
  int keep_alive_timeout_ = 0;
  bool check_for_graceful_disconnect_ = false;
};

}  // namespace grevik
