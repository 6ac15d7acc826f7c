// CommandBatch: what the lines of one read share, held from the first line to the last:
// RegistryLock, the connection's traffic batch, one reading of the access lists and the log
// batch. Made by the one call that runs those lines.
#pragma once

#include <memory>
#include <mutex>

#include "log/log.h"
#include "protocol/connection.h"
#include "protocol/registry_lock.h"
#include "protocol/traffic_log.h"
#include "registry/access_list.h"

namespace grevik {

class CommandBatch {
 public:
  explicit CommandBatch(const Connection& connection)
      : lock_(RegistryLock()), traffic_(Traffic(), connection), access_lists_(ReadAccessLists()) {}
  CommandBatch(const CommandBatch&) = delete;
  CommandBatch& operator=(const CommandBatch&) = delete;

  const AccessLists& access_lists() const { return *access_lists_; }

 private:
  // Ended in reverse order: log lines, then traffic lines, then the lock.
  std::lock_guard<RegistryMutex> lock_;
  TrafficBatch traffic_;
  std::shared_ptr<const AccessLists> access_lists_;
  LogBatch log_;
};

}  // namespace grevik
