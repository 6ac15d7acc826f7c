#include "registry/clients.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "log/log.h"
#include "support/date_time.h"
#include "support/param_text.h"
#include "support/safe_format.h"

namespace grevik {

TClients::TClients(ServerState& state, OperatorView& view)
    : state_(state), view_(view), open_traffic_files_(state) {}

TClients::~TClients() {
  std::lock_guard lock(state_.registry_lock);
  for (const auto& item : items_) state_.traffic.Unbind(*item->connection);
}

int TClients::IndexOfConnection(const Connection* connection) const {
  state_.registry_lock.AssertHeld();
  const TClientItem* client = ClientOfConnection(connection);
  return client ? IndexOfID(client->ID) : -1;
}

TClientItem* TClients::ClientOfConnection(const Connection* connection) const {
  auto it = by_connection_.find(connection);
  return it == by_connection_.end() ? nullptr : it->second;
}

int TClients::IndexOfID(int32_t id) const {
  state_.registry_lock.AssertHeld();
  // Records are appended with growing identifiers and never move, so the list is sorted.
  auto it = std::lower_bound(items_.begin(), items_.end(), id,
                             [](const auto& item, int32_t key) { return item->ID < key; });
  return it != items_.end() && (*it)->ID == id ? static_cast<int>(it - items_.begin()) : -1;
}

TClientItem& TClients::Add(Connection* connection) {
  state_.registry_lock.AssertHeld();
  auto item = std::make_unique<TClientItem>();
  item->ID = ++client_counter_;
  item->RegTime = Now();
  item->connection = connection;
  item->traffic = std::make_unique<TrafficFile>(*item, open_traffic_files_);
  state_.traffic.Bind(*connection, item->traffic.get());
  by_connection_.emplace(connection, item.get());
  items_.push_back(std::move(item));
  return *items_.back();
}

void TClients::AddCleanup(Cleanup cleanup) {
  cleanups_.push_back(std::move(cleanup));
}

void TClients::TouchClient(const Connection* connection) {
  state_.registry_lock.AssertHeld();
  TClientItem* client = ClientOfConnection(connection);
  if (!client) return;
  client->LastTime = Now();
  view_.RefreshClientRow(*client);
}

void TClients::DisconnectClient(Connection* connection, bool need_lock) {
  LogDebug(SafeFormat("***** DISCONNECT DisconnectClient NeedLock=%s***** ", BoolText(need_lock)));
  try {
    // Declared before the lock, so the EXIT line follows its release, also on an error.
    struct ExitLine {
      bool need_lock;
      ~ExitLine() {
        LogDebug(SafeFormat("***** EXIT DISCONNECT DisconnectClient NeedLock=%s***** ",
                            BoolText(need_lock)));
      }
    } exit_line{need_lock};
    std::unique_lock lock(state_.registry_lock, std::defer_lock);
    if (need_lock) lock.lock();
    LogDebug("DISCONECT");
    std::exception_ptr error;
    if (TClientItem* client = ClientOfConnection(connection)) {
      if (LogWants(kLogDebug)) {
        LogDebug(EscapeControlChars("***** DISCONNECT ***** <" + client->Login + "(" +
                                    client->CompName + ")>"));
      }
      error = RunCleanups(*client);
      Remove(*client);
    }
    const bool connected = connection->Connected();
    LogDebug(SafeFormat("***** DisconnectClient aThread.Connection.Connected=%s***** ",
                        BoolText(connected)));
    if (connected) connection->Close();
    view_.UpdateStatusBar();
    RequestConnectListExport();
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    LogError(SafeFormat("DisconnectClient EXCEPTION:: E.Message=%s", e.what()));
  } catch (...) {
    LogError("DisconnectClient EXCEPTION:: E.Message=unknown exception");
  }
}

std::exception_ptr TClients::RunCleanups(TClientItem& client) {
  // Every table gets its turn even when one fails: nothing may keep pointing at the record.
  std::exception_ptr first_error;
  auto attempt = [&](auto&& step) {
    try {
      step();
    } catch (...) {
      // Later errors are dropped: if the second and fourth steps fail, the second one's error is
      // returned.
      if (!first_error) first_error = std::current_exception();
    }
  };
  for (const Cleanup& cleanup : cleanups_) attempt([&] { cleanup(client); });
  attempt([&] { view_.RemoveClientRow(client); });
  return first_error;
}

void TClients::Remove(TClientItem& client) {
  state_.registry_lock.AssertHeld();
  by_connection_.erase(client.connection);
  state_.traffic.Unbind(*client.connection);
  items_.erase(items_.begin() + IndexOfID(client.ID));
}

}  // namespace grevik
