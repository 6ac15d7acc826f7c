// The white and black lists of workstations, read from the settings file at every check so
// that an edit counts from the next check on.
#pragma once

#include <memory>
#include <string>

#include "protocol/connection.h"
#include "registry/client_item.h"

namespace grevik {

class TClients;

// Whether an enabled entry (value "1") of the section names the computer or the peer
// address, or is an address pattern (octet 0 = any) that covers the peer address.
bool IsInAccessList(const std::string& section, const std::string& peer_ip,
                    const std::string& comp_name);

// A peer address (and computer name, which may be empty) on the black list and not on the
// white list.
bool IsAddressBlackListed(const std::string& peer_ip, const std::string& comp_name);

// The same for the record's address and computer.
bool IsClientBlackListed(const TClientItem& client);

// False when the connection's client is black-listed; its record is then gone and the
// connection closed. Call with RegistryLock held.
bool CheckBlackList(TClients& clients, Connection& connection);

// While one lives, the access checks of its thread use the lists as the settings file held
// them when it was made: the lines of one read cost one look at the file.
class AccessListsPin {
 public:
  AccessListsPin();
  ~AccessListsPin();
  AccessListsPin(const AccessListsPin&) = delete;
  AccessListsPin& operator=(const AccessListsPin&) = delete;

 private:
  std::shared_ptr<const void> held_;
};

// CheckBlackList between its trace lines; takes RegistryLock itself when need_lock is true.
bool CheckThread(TClients& clients, Connection& connection, bool need_lock);

}  // namespace grevik
