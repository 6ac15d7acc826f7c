// MaintenanceCycle: the periodic tidy-up of the shared tables. It drops clients whose peer has
// gone or that stopped keeping alive, expires idle record locks, refreshes every window row and
// rewrites the connection-list export.
#pragma once

#include <functional>

#include "locks/locks.h"
#include "log/log_retention.h"
#include "registry/client_item.h"
#include "registry/clients.h"
#include "support/date_time.h"

namespace grevik {

class MaintenanceCycle {
 public:
  using Clock = std::function<TDateTime()>;

  // keep_alive_timeout in seconds, 0 or less: no keep-alive test. The tables must outlive
  // the cycle.
  MaintenanceCycle(TClients& clients, TLocks& locks, int keep_alive_timeout,
                   bool check_for_graceful_disconnect, Clock clock = Now);

  // One cycle. Takes RegistryLock itself only when need_lock; otherwise the caller holds it.
  // An error other than a failed connection probe ends the cycle early and is rethrown, after
  // the lock (when taken here) is released and the EXIT line written.
  void UpdateClients(bool need_lock);

  // Starts the keep-alive clock (FirstAliveTime and LastAliveTime := now) of a client that has
  // none yet when [AlwaysNeedKeepAlive] "<project>.<module>" is non-zero for one of its modules.
  void CheckAlwaysNeedKeepAlive(TClientItem& client);

  // The bounds TidyLogFiles applies; off until set.
  void SetLogRetention(LogRetention rules) { log_retention_ = rules; }
  // Removes the server log's period files and the traffic files beyond the bounds. Call
  // without RegistryLock: the files are looked at and removed while commands go on.
  void TidyLogFiles();

 private:
  void DropClosedConnections();
  void DropSilentClients();
  void UpdateListBoxAll();

  TClients& clients_;
  TLocks& locks_;
  int keep_alive_timeout_;
  bool check_for_graceful_disconnect_;
  Clock clock_;
  LogRetention log_retention_;
};

}  // namespace grevik
