#include "registry/access_list.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "log/log.h"
#include "platform/regular_file.h"
#include "protocol/registry_lock.h"
#include "registry/access_list_index.h"
#include "registry/client_text.h"
#include "registry/clients.h"
#include "support/ansi.h"
#include "support/ini_parse.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

struct AccessLists {
  AccessIndex white;
  AccessIndex black;
};

namespace {

constexpr char kWhiteList[] = "PellaroWhiteList";
constexpr char kBlackList[] = "PellaroBlackList";

// One list being read: its index and how many lines its section had, enabled or not.
struct ListReading {
  const char* section;
  AccessIndex* index;
  size_t lines = 0;
};

void AddEntry(std::string_view name, const std::string& value, AccessIndex* index) {
  if (Trim(value) == "1") index->Add(AnsiUpperCase(Trim(name)));
}

// Reads the sections of the lists in one pass over the file, by one set of rules.
void ReadLists(const std::string& file, bool profile_rules, std::vector<ListReading*> lists) {
  std::vector<IniSectionScan> scans;
  for (ListReading* list : lists) scans.emplace_back(list->section, profile_rules);
  std::string_view key;
  std::string value;
  ForEachFileLine(file, [&](std::string_view line) {
    for (size_t i = 0; i < scans.size(); ++i) {
      if (!scans[i].Entry(line, &key, &value)) continue;
      ++lists[i]->lines;
      AddEntry(key, value, lists[i]->index);
    }
  });
}

// The sections as ReadIniSection gives them: by the profile rules, or by the whole-file rules
// when the profile reading of a section has no lines.
void ReadSections(const std::string& file, const std::vector<ListReading*>& lists) {
  ReadLists(file, true, lists);
  std::vector<ListReading*> again;
  for (ListReading* list : lists) {
    if (list->lines == 0) again.push_back(list);
  }
  if (!again.empty()) ReadLists(file, false, again);
  for (ListReading* list : lists) list->index->Finish();
}

// The trace lines that run before every command: a prefix and the peer, plainly appended.
std::string& PeerTraceText(std::string_view prefix, const Connection& connection) {
  std::string& text = LogLineBuffer();
  text += prefix;
  text += "Host=";
  text += connection.PeerIP();
  text += ", Port=";
  text += std::to_string(connection.PeerPort());
  return text;
}

std::mutex& InForceLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::shared_ptr<const AccessLists>& InForce() {
  static auto* lists = new std::shared_ptr<const AccessLists>(std::make_shared<AccessLists>());
  return *lists;
}

}  // namespace

bool IsInAccessList(const std::string& section, const std::string& peer_ip,
                    const std::string& comp_name, const std::string& file) {
  AccessIndex index;
  ListReading list{section.c_str(), &index};
  ReadSections(file, {&list});
  return index.Lists(MakeAccessPeer(peer_ip, comp_name));
}

std::shared_ptr<const AccessLists> LoadAccessLists(const std::string& file) {
  auto lists = std::make_shared<AccessLists>();
  ListReading white{kWhiteList, &lists->white};
  ListReading black{kBlackList, &lists->black};
  ReadSections(file, {&white, &black});
  return lists;
}

std::shared_ptr<const AccessLists> ReadAccessLists() {
  std::lock_guard<std::mutex> hold(InForceLock());
  return InForce();
}

void LeaveAccessListsOutOfSettingsCache() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    IniCacheSkipSection(kWhiteList);
    IniCacheSkipSection(kBlackList);
  });
}

std::shared_ptr<const AccessLists> RefreshAccessLists() {
  LeaveAccessListsOutOfSettingsCache();
  std::shared_ptr<const AccessLists> fresh = LoadAccessLists(IniFileName());
  std::lock_guard<std::mutex> hold(InForceLock());
  InForce().swap(fresh);
  return fresh;
}

bool IsAddressBlackListed(const std::string& peer_ip, const std::string& comp_name,
                          const AccessLists& lists) {
  if (lists.black.empty()) return false;
  const AccessPeer peer = MakeAccessPeer(peer_ip, comp_name);
  return !lists.white.Lists(peer) && lists.black.Lists(peer);
}

bool IsClientBlackListed(const TClientItem& client, const AccessLists& lists) {
  if (lists.black.empty()) return false;
  return IsAddressBlackListed(ClientPeerIP(client), client.CompName, lists);
}

bool CheckBlackList(TClients& clients, Connection& connection, const AccessLists& lists) {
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
    std::string& text = PeerTraceText(prefix, connection);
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
  std::unique_lock lock(RegistryLock(), std::defer_lock);
  if (need_lock) lock.lock();
  return CheckBlackList(clients, connection, lists);
}

}  // namespace grevik
