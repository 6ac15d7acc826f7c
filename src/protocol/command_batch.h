// CommandBatch: what the lines of one read share, held from the first line to the last:
// RegistryLock, the connection's traffic batch, one reading of the access lists and the log
// batch. Made by the one call that runs those lines, and handed with each of their requests to
// the handlers.
#pragma once

#include <memory>
#include <mutex>

#include "log/log.h"
#include "protocol/connection.h"
#include "protocol/server_state.h"

namespace grevik {

class CommandBatch {
 public:
  CommandBatch(ServerState& state, Connection& connection)
      : state_(state),
        connection_(connection),
        lock_(state.registry_lock),
        traffic_(state.traffic, connection),
        access_lists_(state.access_lists.Read()) {}
  CommandBatch(const CommandBatch&) = delete;
  CommandBatch& operator=(const CommandBatch&) = delete;

  ServerState& state() const { return state_; }
  Connection& connection() const { return connection_; }
  const AccessLists& access_lists() const { return *access_lists_; }

 private:
  ServerState& state_;
  Connection& connection_;
  // Ended in reverse order: log lines, then traffic lines, then the lock.
  std::lock_guard<RegistryMutex> lock_;
  TrafficBatch traffic_;
  std::shared_ptr<const AccessLists> access_lists_;
  LogBatch log_;
};

}  // namespace grevik
