// The black list check of a connection's client, run before its every command.
#pragma once

#include "protocol/access_lists.h"
#include "protocol/connection.h"
#include "registry/client_item.h"

namespace grevik {

class TClients;

// The record's address and computer on the black list and not on the white list.
bool IsClientBlackListed(const TClientItem& client, const AccessLists& lists);

// False when the connection's client is black-listed; its record is then gone and the
// connection closed. Call with RegistryLock held.
bool CheckBlackList(TClients& clients, Connection& connection, const AccessLists& lists);

// CheckBlackList between its trace lines; takes RegistryLock itself when need_lock is true.
bool CheckThread(TClients& clients, Connection& connection, bool need_lock,
                 const AccessLists& lists);

}  // namespace grevik
