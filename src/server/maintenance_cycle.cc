#include "server/maintenance_cycle.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "log/log.h"
#include "log/log_file.h"
#include "platform/file_io.h"
#include "protocol/registry_lock.h"
#include "registry/connect_list.h"
#include "registry/traffic_file.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

namespace {

constexpr int kModuleCount = 12;
constexpr double kSecondsPerDay = 86400;

// Visits every record from the last to the first. A visit may remove its own record; the
// next index is clamped so that removing more than that never reads past the end.
template <typename Visit>
void ForEachClientBackwards(TClients& clients, Visit&& visit) {
  // With five records and i at 4, a visit that removes three leaves a count of 2, and the next
  // index is 1. A visit that removes nothing or only its own record leads to 3.
  for (int i = clients.Count() - 1; i >= 0; i = std::min(i, clients.Count()) - 1) {
    visit(i, clients.Item(i));
  }
}

}  // namespace

MaintenanceCycle::MaintenanceCycle(TClients& clients, TLocks& locks, int keep_alive_timeout,
                                   bool check_for_graceful_disconnect, Clock clock)
    : clients_(clients),
      locks_(locks),
      keep_alive_timeout_(keep_alive_timeout),
      check_for_graceful_disconnect_(check_for_graceful_disconnect),
      clock_(std::move(clock)) {}

void MaintenanceCycle::UpdateClients(bool need_lock) {
  LogDebug(SafeFormat("***** UpdateClients CALL. NeedLock=%s***** ", BoolText(need_lock)));
  // Declared before the lock, so the EXIT line follows its release, also on an error.
  struct ExitLine {
    bool need_lock;
    ~ExitLine() {
      LogDebug(SafeFormat("***** UpdateClients EXIT. NeedLock=%s***** ", BoolText(need_lock)));
    }
  } exit_line{need_lock};
  std::unique_lock lock(clients_.state().registry_lock, std::defer_lock);
  if (need_lock) lock.lock();

  LogDebug(SafeFormat(">>>>> UpdateClients Step1 (CheckForGracefulDisconnect=%s): Clients.Count=%d",
                      BoolText(check_for_graceful_disconnect_), clients_.Count()));
  if (check_for_graceful_disconnect_) DropClosedConnections();

  LogDebug(SafeFormat(">>>>> UpdateClients Step2 (KeepAliveTimeOut=%d): Clients.Count=%d",
                      keep_alive_timeout_, clients_.Count()));
  if (keep_alive_timeout_ > 0) DropSilentClients();

  LogDebug(">>>>> UpdateClients Step3 (UpdateLocks)");
  locks_.UpdateLocks();

  LogDebug(SafeFormat(">>>>> UpdateClients Step4 (UpdateListBox ALL): Clients.Count=%d",
                      clients_.Count()));
  UpdateListBoxAll();

  LogDebug(SafeFormat(">>>>> UpdateClients Step5 (ExportConnectList): Clients.Count=%d",
                      clients_.Count()));
  ExportConnectList(clients_);
}

void MaintenanceCycle::DropClosedConnections() {
  ForEachClientBackwards(clients_, [this](int, TClientItem& client) {
    Connection* connection = client.connection;
    bool gone;
    try {
      gone = connection->PeerHasClosed();
    } catch (...) {
      gone = true;  // a probe that fails counts as a closed peer
    }
    if (!gone) return;
    LogDebug("***** not CheckForGracefulDisconnect *****");
    // The record may be gone after this call, so client must not be used past it.
    clients_.DisconnectClient(connection, false);
  });
}

void MaintenanceCycle::DropSilentClients() {
  // TDateTime counts days, so a timeout of 90 seconds is about 0.00104. The divisor is a double;
  // an integer one would round such timeouts down to zero.
  const TDateTime deadline = clock_() - keep_alive_timeout_ / kSecondsPerDay;
  ForEachClientBackwards(clients_, [this, deadline](int, TClientItem& client) {
    // A zero time means the client is not being timed, and silence alone does not end it.
    if (client.LastAliveTime > 0) {
      if (deadline > client.LastAliveTime) {
        LogDebug("***** is not alive *****");
        clients_.DisconnectClient(client.connection, false);
      }
    } else {
      // A client that gets its times here is measured from this pass on, so it has a full timeout
      // before it can be dropped.
      CheckAlwaysNeedKeepAlive(client);
    }
  });
}

void MaintenanceCycle::UpdateListBoxAll() {
  OperatorView& view = clients_.view();
  ForEachClientBackwards(clients_, [&view](int index, TClientItem& client) {
    view.UpdateListBox(index, client, false);
  });
}

void MaintenanceCycle::TidyLogFiles() {
  if (log_retention_.Off()) return;
  LogFileSet files;
  files.traffic_folder = "LOGS";
  files.in_use = clients_.open_traffic_files().Names();
  if (const auto* log = dynamic_cast<const aTLogFile*>(GlobalLog())) {
    files.log_name = log->ConfiguredName();
    files.in_use.push_back(log->CurrentFileName());
  }
  grevik::TidyLogFiles(files, log_retention_, WallClockNs());
}

void MaintenanceCycle::CheckAlwaysNeedKeepAlive(TClientItem& client) {
  bool needed = false;
  for (int module = 1; module <= kModuleCount && !needed; ++module) {
    // Module is a bit set with module 1 in the lowest bit. For project 7 and the value 5, the keys
    // read are "7.1" and, if that is zero, "7.3".
    if ((client.Module & (1 << (module - 1))) == 0) continue;
    const std::string key = SafeFormat("%d.%d", client.Project, module);
    needed = ReadIniInteger("AlwaysNeedKeepAlive", key, 0) != 0;
  }
  // Times already set are left alone, as restarting them on each pass would keep a silent client
  // from ever expiring.
  if (needed && client.LastAliveTime == 0 && client.FirstAliveTime == 0) {
    client.FirstAliveTime = clock_();
    client.LastAliveTime = client.FirstAliveTime;
  }
}

}  // namespace grevik
