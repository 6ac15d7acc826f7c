// Client records on fake connections, registered and ended through the operator view as the
// server does it, for the tests of every window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "protocol/fake_connection.h"
#include "registry/clients.h"

namespace grevik {

// Registers clients the way HELO does, each on its own fake connection.
class ClientsEnv {
 public:
  explicit ClientsEnv(OperatorView& view) : clients(view) {}
  ~ClientsEnv() {
    while (clients.Count() > 0) Disconnect(clients.Item(0));
  }

  TClientItem& Register(const std::string& computer, const std::string& user) {
    connections.push_back(std::make_unique<FakeConnection>());
    TClientItem& client = clients.Add(connections.back().get());
    client.CompName = computer;
    client.Login = user;
    client.LastTime = client.RegTime;
    clients.view().UpdateStatusBar();
    return client;
  }
  void Disconnect(TClientItem& client) { clients.DisconnectClient(client.connection, true); }
  // What the maintenance cycle does for the window: every record, from the last to the first.
  void MaintenanceCycle() {
    for (int i = clients.Count() - 1; i >= 0; --i) {
      clients.view().UpdateListBox(i, clients.Item(i), false);
    }
  }

  std::vector<std::unique_ptr<FakeConnection>> connections;
  TClients clients;
};

}  // namespace grevik
