// Client records on fake connections, registered and ended through the operator view as the
// server does it, and record locks they hold, for the tests of every window.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "locks/locks.h"
#include "protocol/fake_connection.h"
#include "protocol/server_state.h"
#include "registry/clients.h"
#include "support/date_time.h"

namespace grevik {

// Registers clients the way HELO does (under RegistryLock), each on its own fake connection.
class ClientsEnv {
 public:
  explicit ClientsEnv(OperatorView& view) : clients(state, view) {}
  ~ClientsEnv() {
    while (clients.Count() > 0) Disconnect(clients.Item(0));
  }

  TClientItem& Register(const std::string& computer, const std::string& user) {
    std::lock_guard lock(state.registry_lock);
    connections.push_back(std::make_unique<FakeConnection>());
    TClientItem& client = clients.Add(connections.back().get());
    client.CompName = computer;
    client.Login = user;
    client.LastTime = client.RegTime;
    clients.view().UpdateStatusBar();
    return client;
  }
  void Disconnect(TClientItem& client) { clients.DisconnectClient(client.connection, true); }
  // What a workstation's PING does to its record.
  void Touch(const TClientItem& client) {
    std::lock_guard lock(state.registry_lock);
    clients.TouchClient(client.connection);
  }
  // What the maintenance cycle does for the window: every record, from the last to the first.
  void MaintenanceCycle() {
    std::lock_guard lock(state.registry_lock);
    for (int i = clients.Count() - 1; i >= 0; --i) {
      clients.view().UpdateListBox(i, clients.Item(i), false);
    }
  }

  ServerState state;
  std::vector<std::unique_ptr<FakeConnection>> connections;
  TClients clients;
};

// A record lock for holder, as LOCK takes it (under RegistryLock, from any thread).
inline void TakeRecordLock(TLocks& locks, TClientItem& holder, int ref1) {
  std::lock_guard lock(locks.state().registry_lock);
  locks.AddLock([&](TLockItem& item) {
    item.Client = &holder;
    item.Ref1 = ref1;
    item.RegDate = Now();
  });
}

// Ends holder's record locks, as its disconnect does.
inline void DropRecordLocks(TLocks& locks, const TClientItem& holder) {
  std::lock_guard lock(locks.state().registry_lock);
  locks.RemoveByConnection(holder.connection);
}

// Every component of the main window and its locks window, by the language file's names.
inline const char* const kFormComponentNames[] = {
    "SpeedBar1",  "siListLocks", "siHideWindow", "siClose",       "ListView1", "StatusBar1",
    "PopupMenu1", "ListLocks1",  "HideWindow1",  "Closeprogram1", "Timer1",    "RxTrayIcon1",
    "SpeedForm1", "ListView2",   "Panel1",       "Button1"};

}  // namespace grevik
