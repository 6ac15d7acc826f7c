// The commands of the client registry: BYE, PING, HELO, HELO_UPD, KEEP_ALIVE, GETVERSION and
// CONNECT_LIST. Each handler runs inside the command bracket, RegistryLock held.
#pragma once

#include <string>
#include <string_view>

#include "protocol/request.h"
#include "registry/clients.h"

namespace grevik {

// The protocol version HELO requires (compared to three decimals).
constexpr double kProtocolVersion = 2.3;
constexpr char kAliveText[] = "I am alive!";
// HELO_UPD closes its bracket with this line in place of the usual STOP line.
constexpr char kHeloUpdStopText[] = ">>>>> STOP : command HELO_UPD";

class RegistryCommands {
 public:
  explicit RegistryCommands(TClients& clients);

  // Removes the client with everything it holds and closes the connection; no reply.
  void Bye(const Request& request);
  // Replies "PONG" and touches the record.
  void Ping(const Request& request);
  // Registers the connection (or updates its record); replies the client ID, or -1 for a
  // wrong VERSION, which leaves any record untouched.
  void Helo(const Request& request);
  // Sets Login of the record named by CLIENTID (any connection's); replies that CLIENTID.
  void HeloUpd(const Request& request);
  // Moves LastAliveTime (and sets FirstAliveTime once); replies "I am alive!".
  void KeepAlive(const Request& request);
  // The keep-alive update, then replies &version=v&isTavrin=1.
  void GetVersion(const Request& request);
  // Replies the record texts, newest first, under CONNECTIONS.
  void ConnectList(const Request& request);

 private:
  void MarkAlive(const Connection& connection);

  TClients& clients_;
  const std::string version_text_;
};

}  // namespace grevik
