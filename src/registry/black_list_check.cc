#include "registry/black_list_check.h"

#include <mutex>

#include "log/log.h"
#include "registry/client_text.h"
#include "registry/clients.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

// The trace lines that run before every command: a prefix and the peer, plainly appended.
std::string PeerTraceText(std::string_view prefix, const Connection& connection) {
  std::string text;
  text.reserve(prefix.size() + 48);
  text += prefix;
  text += "Host=";
  text += connection.PeerIP();
  text += ", Port=";
  text += std::to_string(connection.PeerPort());
  return text;
}

}  // namespace

bool IsClientBlackListed(const TClientItem& client, const AccessLists& lists) {
  if (lists.black.empty()) return false;
  return IsAddressBlackListed(ClientPeerIP(client), client.CompName, lists);
}

bool CheckBlackList(TClients& clients, Connection& connection, const AccessLists& lists) {
  clients.state().registry_lock.AssertHeld();
  if (LogWants(kLogTrace)) {
    LogTrace(PeerTraceText(">>>>> START : CheckBlackList AThread: ", connection));
  }
  const TClientItem* client = clients.ClientOfConnection(&connection);
  if (!client || !IsClientBlackListed(*client, lists)) return true;
  LogTrace(SafeFormat(">>>>> Disconnect while client %s in blacklist", connection.PeerIP()));
  clients.DisconnectClient(&connection, false);
  return false;
}

bool CheckThread(TClients& clients, Connection& connection, bool need_lock,
                 const AccessLists& lists) {
  // Runs before every command: the trace lines are built only when the log wants them.
  auto trace = [&](std::string_view prefix) {
    if (!LogWants(kLogTrace)) return;
    std::string text = PeerTraceText(prefix, connection);
    text += ", NeedLock=";
    text += BoolText(need_lock);
    LogTrace(text);
  };
  trace(">>>>> START : CheckThread AThread: ");
  // Declared before the lock so that the STOP line follows its release, also on an error.
  struct StopLine {
    decltype(trace)& write;
    ~StopLine() { write(">>>>> STOP : CheckThread AThread: "); }
  } stop{trace};
  std::unique_lock lock(clients.state().registry_lock, std::defer_lock);
  if (need_lock) lock.lock();
  return CheckBlackList(clients, connection, lists);
}

}  // namespace grevik
