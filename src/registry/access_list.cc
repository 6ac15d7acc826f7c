#include "registry/access_list.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "log/log.h"
#include "platform/ipv4.h"
#include "protocol/registry_lock.h"
#include "registry/client_text.h"
#include "registry/clients.h"
#include "support/ansi.h"
#include "support/ini_cache.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {
namespace {

constexpr char kWhiteList[] = "PellaroWhiteList";
constexpr char kBlackList[] = "PellaroBlackList";

// An enabled entry, upper-cased, with its address when it reads as one.
struct AccessEntry {
  std::string name;
  bool is_address = false;
  IPv4Octets address{};
};
using AccessEntries = std::vector<AccessEntry>;

}  // namespace

struct AccessLists {
  std::shared_ptr<const ParsedIni> source;
  std::vector<AccessEntry> white;
  std::vector<AccessEntry> black;
};

namespace {

AccessEntries EnabledEntries(const ParsedIni* ini, const std::string& section) {
  AccessEntries entries;
  if (!ini) return entries;
  for (const std::string& line : IniSectionOf(*ini, section)) {
    size_t equals = line.find('=');
    std::string_view value = equals == std::string::npos
                                 ? std::string_view()
                                 : std::string_view(line).substr(equals + 1);
    if (Trim(value) != "1") continue;
    AccessEntry entry;
    entry.name = AnsiUpperCase(Trim(std::string_view(line).substr(0, equals)));
    entry.is_address = ParseIPv4(entry.name, &entry.address);
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool CoveredBy(const IPv4Octets& entry, const IPv4Octets& peer) {
  for (size_t i = 0; i < entry.size(); ++i) {
    if (entry[i] != 0 && entry[i] != peer[i]) return false;
  }
  return true;
}

// Whether an entry names the computer or the peer address, or is an address pattern (octet 0
// = any) that covers the peer address.
bool Lists(const AccessEntries& entries, const std::string& peer_ip, const std::string& comp_name) {
  if (entries.empty()) return false;
  const std::string peer = AnsiUpperCase(peer_ip);
  const std::string computer = AnsiUpperCase(comp_name);
  IPv4Octets peer_octets;
  const bool peer_parsed = ParseIPv4(peer, &peer_octets);
  for (const AccessEntry& entry : entries) {
    if (entry.name == peer || entry.name == computer) return true;
    if (peer_parsed && entry.is_address && CoveredBy(entry.address, peer_octets)) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<const AccessLists> ReadAccessLists() {
  std::shared_ptr<const ParsedIni> ini = ParsedIniFile(IniFileName());
  static auto* lock = new std::mutex;
  static auto* compiled = new std::shared_ptr<const AccessLists>;
  std::lock_guard<std::mutex> hold(*lock);
  if (!*compiled || (*compiled)->source != ini) {
    *compiled = std::make_shared<const AccessLists>(AccessLists{
        ini, EnabledEntries(ini.get(), kWhiteList), EnabledEntries(ini.get(), kBlackList)});
  }
  return *compiled;
}

bool IsInAccessList(const std::string& section, const std::string& peer_ip,
                    const std::string& comp_name) {
  const std::shared_ptr<const ParsedIni> ini = ParsedIniFile(IniFileName());
  return Lists(EnabledEntries(ini.get(), section), peer_ip, comp_name);
}

bool IsAddressBlackListed(const std::string& peer_ip, const std::string& comp_name,
                          const AccessLists& lists) {
  if (lists.black.empty()) return false;
  if (Lists(lists.white, peer_ip, comp_name)) return false;
  return Lists(lists.black, peer_ip, comp_name);
}

bool IsClientBlackListed(const TClientItem& client, const AccessLists& lists) {
  if (lists.black.empty()) return false;
  return IsAddressBlackListed(ClientPeerIP(client), client.CompName, lists);
}

bool CheckBlackList(TClients& clients, Connection& connection, const AccessLists& lists) {
  if (LogWants(kLogTrace)) {
    LogTrace(SafeFormat(">>>>> START : CheckBlackList AThread: Host=%s, Port=%d",
                        connection.PeerIP(), connection.PeerPort()));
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
  auto trace = [&](const char* pattern) {
    if (!LogWants(kLogTrace)) return;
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
  return CheckBlackList(clients, connection, lists);
}

}  // namespace grevik
