// The white and black lists of workstations, read from the settings file.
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

// Both lists, compiled from one reading of the settings file.
struct AccessLists;

// The lists of the settings file's current reading, so that an edit counts from the next
// call on; compiled again only when the reading changed. One snapshot serves many checks.
std::shared_ptr<const AccessLists> ReadAccessLists();

// A peer address (and computer name, which may be empty) on the black list and not on the
// white list.
bool IsAddressBlackListed(const std::string& peer_ip, const std::string& comp_name,
                          const AccessLists& lists);
// The same for the record's address and computer.
bool IsClientBlackListed(const TClientItem& client, const AccessLists& lists);

// False when the connection's client is black-listed; its record is then gone and the
// connection closed. Call with RegistryLock held.
bool CheckBlackList(TClients& clients, Connection& connection, const AccessLists& lists);

// CheckBlackList between its trace lines; takes RegistryLock itself when need_lock is true.
bool CheckThread(TClients& clients, Connection& connection, bool need_lock,
                 const AccessLists& lists);

}  // namespace grevik
