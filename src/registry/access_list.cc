#include "registry/access_list.h"

#include <mutex>
#include <string_view>

#include "log/log.h"
#include "platform/ipv4.h"
#include "protocol/registry_lock.h"
#include "registry/client_text.h"
#include "registry/clients.h"
#include "support/ansi.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {
namespace {

constexpr char kWhiteList[] = "PellaroWhiteList";
constexpr char kBlackList[] = "PellaroBlackList";

bool CoveredBy(const IPv4Octets& entry, const IPv4Octets& peer) {
  for (size_t i = 0; i < entry.size(); ++i) {
    if (entry[i] != 0 && entry[i] != peer[i]) return false;
  }
  return true;
}

}  // namespace

bool IsInAccessList(const std::string& section, const std::string& peer_ip,
                    const std::string& comp_name) {
  const std::string peer = AnsiUpperCase(peer_ip);
  const std::string computer = AnsiUpperCase(comp_name);
  IPv4Octets peer_octets;
  const bool peer_parsed = ParseIPv4(peer, &peer_octets);
  for (const std::string& line : ReadIniSection(section)) {
    size_t equals = line.find('=');
    std::string_view value = equals == std::string::npos
                                 ? std::string_view()
                                 : std::string_view(line).substr(equals + 1);
    if (Trim(value) != "1") continue;
    const std::string name = AnsiUpperCase(Trim(std::string_view(line).substr(0, equals)));
    if (name == peer || name == computer) return true;
    IPv4Octets entry;
    if (peer_parsed && ParseIPv4(name, &entry) && CoveredBy(entry, peer_octets)) return true;
  }
  return false;
}

bool IsClientBlackListed(const TClientItem& client) {
  const std::string peer_ip = ClientPeerIP(client);
  if (IsInAccessList(kWhiteList, peer_ip, client.CompName)) return false;
  return IsInAccessList(kBlackList, peer_ip, client.CompName);
}

bool CheckBlackList(TClients& clients, Connection& connection) {
  if (LogWants(7)) {
    LogTrace(SafeFormat(">>>>> START : CheckBlackList AThread: Host=%s, Port=%d",
                        connection.PeerIP(), connection.PeerPort()));
  }
  const TClientItem* client = clients.ClientOfConnection(&connection);
  if (!client || !IsClientBlackListed(*client)) return true;
  LogTrace(SafeFormat(">>>>> Disconnect while client %s in blacklist", connection.PeerIP()));
  clients.DisconnectClient(&connection, false);
  return false;
}

bool CheckThread(TClients& clients, Connection& connection, bool need_lock) {
  // Runs before every command: the trace lines are built only when the log wants them.
  auto trace = [&](const char* pattern) {
    if (!LogWants(7)) return;
    LogTrace(SafeFormat(pattern, connection.PeerIP(), connection.PeerPort(), BoolText(need_lock)));
  };
  trace(">>>>> START : CheckThread AThread: Host=%s, Port=%d, NeedLock=%s");
  // Declared before the lock so that the STOP line follows its release, also on an error.
  struct StopLine {
    decltype(trace)& write;
    ~StopLine() { write(">>>>> STOP : CheckThread AThread: Host=%s, Port=%d, NeedLock=%s"); }
  } stop{trace};
  std::unique_lock lock(RegistryLock(), std::defer_lock);
  if (need_lock) lock.lock();
  return CheckBlackList(clients, connection);
}

}  // namespace grevik
