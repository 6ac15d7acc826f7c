#include "protocol/access_lists.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/regular_file.h"
#include "protocol/access_list_index.h"
#include "support/ansi.h"
#include "support/ini_parse.h"
#include "support/settings.h"

namespace grevik {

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

void LeaveAccessListsOutOfSettingsCache() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    IniCacheSkipSection(kWhiteList);
    IniCacheSkipSection(kBlackList);
  });
}

AccessListCache::AccessListCache() : in_force_(std::make_shared<AccessLists>()) {}

std::shared_ptr<const AccessLists> AccessListCache::Read() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return in_force_;
}

std::shared_ptr<const AccessLists> AccessListCache::Refresh() {
  LeaveAccessListsOutOfSettingsCache();
  std::shared_ptr<const AccessLists> fresh = LoadAccessLists(IniFileName());
  std::lock_guard<std::mutex> hold(mutex_);
  in_force_.swap(fresh);
  return fresh;
}

bool IsAddressBlackListed(const std::string& peer_ip, const std::string& comp_name,
                          const AccessLists& lists) {
  if (lists.black.empty()) return false;
  const AccessPeer peer = MakeAccessPeer(peer_ip, comp_name);
  return !lists.white.Lists(peer) && lists.black.Lists(peer);
}

}  // namespace grevik
