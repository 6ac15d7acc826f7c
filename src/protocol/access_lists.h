// The white and black lists of workstations, read from the settings file.
//
// The lists are read off the command thread and put in force whole: a check takes the lists
// in force (one pointer copy) and looks the client up in their indexes, so neither a long list
// nor an edit of the settings file holds up commands. An edit counts from the first check
// after the new lists are in force (AccessListCache::Refresh, run by AccessListWatch on every
// change).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "protocol/access_list_index.h"

namespace grevik {

// Whether an enabled entry (value "1") of the file's section names the computer or the peer
// address, or is an address pattern (octet 0 = any) that covers the peer address. Reads the
// file now.
bool IsInAccessList(const std::string& section, const std::string& peer_ip,
                    const std::string& comp_name, const std::string& file);

// Both lists from one reading of a settings file; never changed once made.
struct AccessLists {
  AccessIndex white;
  AccessIndex black;
};

// Reads both lists of the file (a missing file gives empty lists). Slow for a long list.
std::shared_ptr<const AccessLists> LoadAccessLists(const std::string& file);

// Leaves both lists out of the settings cache from now on: they are read here alone, and the
// cache would parse a long list on every edit. Before the settings are first read, so that
// not even that reading parses them.
void LeaveAccessListsOutOfSettingsCache();

// The lists in force. Any thread.
class AccessListCache {
 public:
  AccessListCache();

  // The lists in force: empty until the first Refresh.
  std::shared_ptr<const AccessLists> Read() const;

  // Reads the lists of the settings file (IniFileName) and puts them in force; the next Read
  // gives them. The lists they replace are handed back, so that the caller, not a command,
  // pays for freeing them.
  std::shared_ptr<const AccessLists> Refresh();

 private:
  mutable std::mutex mutex_;  // guards in_force_
  std::shared_ptr<const AccessLists> in_force_;
};

// A peer address (and computer name, which may be empty) on the black list and not on the
// white list.
bool IsAddressBlackListed(const std::string& peer_ip, const std::string& comp_name,
                          const AccessLists& lists);

}  // namespace grevik
