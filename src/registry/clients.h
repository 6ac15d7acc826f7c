// TClients: the registry of client records in registration order. It owns its records.
// Every operation is called with RegistryLock held unless it takes a need_lock switch.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/connection.h"
#include "protocol/server_state.h"
#include "registry/client_item.h"
#include "registry/connect_list.h"
#include "registry/connect_list_pacer.h"
#include "registry/operator_view.h"
#include "registry/traffic_file.h"

namespace grevik {

class TClients {
 public:
  TClients(ServerState& state, OperatorView& view);
  // Unbinds the traffic files; the connections of remaining records must still exist.
  ~TClients();

  int Count() const { return static_cast<int>(items_.size()); }
  TClientItem& Item(int index) const { return *items_[index]; }

  int IndexOfConnection(const Connection* connection) const;
  TClientItem* ClientOfConnection(const Connection* connection) const;
  int IndexOfID(int32_t id) const;

  // Appends a new record for a connection that has none: ID from ClientCounter, RegTime now,
  // and a traffic file that the connection's traffic lines go to from now on.
  TClientItem& Add(Connection* connection);

  // Tables that hold things of a client register what removes them; DisconnectClient runs
  // them in registration order before the record goes, each even when an earlier one failed.
  using Cleanup = std::function<void(TClientItem& client)>;
  void AddCleanup(Cleanup cleanup);

  // Sets LastTime of the connection's record and refreshes its window row.
  void TouchClient(const Connection* connection);
  // Removes the connection's record with everything it owns and closes the connection;
  // without a record it only closes, logs and re-exports. Errors are logged, never thrown.
  void DisconnectClient(Connection* connection, bool need_lock);

  // Writes the connection list after a change of the table: at once, or paced (see
  // ConnectListPacer) once the server has set its scheduler.
  void RequestConnectListExport() { pacer_.Request(*this); }
  ConnectListPacer& connect_list_pacer() { return pacer_; }
  // Kept by ExportConnectList from one export to the next.
  ConnectListMemory& connect_list_memory() const { return connect_list_memory_; }

  ServerState& state() const { return state_; }
  OperatorView& view() const { return view_; }
  const OpenTrafficFiles& open_traffic_files() const { return open_traffic_files_; }
  int32_t ClientCounter() const { return client_counter_; }

 private:
  // The cleanups and the window row; the first error, once all have run.
  std::exception_ptr RunCleanups(TClientItem& client);
  void Remove(TClientItem& client);

  ServerState& state_;
  OperatorView& view_;
  // Before the records, whose files it lists.
  OpenTrafficFiles open_traffic_files_;
  std::vector<std::unique_ptr<TClientItem>> items_;
  std::unordered_map<const Connection*, TClientItem*> by_connection_;
  std::vector<Cleanup> cleanups_;
  int32_t client_counter_ = 0;
  ConnectListPacer pacer_;
  mutable ConnectListMemory connect_list_memory_;
};

}  // namespace grevik
