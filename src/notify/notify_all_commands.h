// The broadcast change notification commands SUBSCRIBE_ALL, UNSUBSCRIBE_ALL, CHANGE_ALL and
// ISCHANGE_ALL: no periods, and the publisher's identifiers and text reach the subscriber.
// Each handler runs inside the command bracket, RegistryLock held.
#pragma once

#include <string_view>

#include "notify/changes.h"
#include "notify/subscribes.h"
#include "protocol/request.h"
#include "registry/clients.h"

namespace grevik {

class NotifyAllCommands {
 public:
  NotifyAllCommands(TClients& clients, TSubscribes& subscribes, TChanges& changes);

  // Subscribes to a Kind; replies the new ID, or 0 to a connection without a client record.
  void SubscribeAll(const Request& request);
  // Drops the subscription named by SubsribeID with its waiting changes; no reply.
  void UnsubscribeAll(const Request& request);
  // Queues a copy for every subscription of the Kind held under another ClientID; no reply.
  void ChangeAll(const Request& request);
  // Replies the changes waiting for SubscribeID, newest first, as the lists ID1 (their ID2
  // values), ID2 (their ID1 values) and PARAMSTR, and drops them; an empty text when none wait.
  void IsChangeAll(const Request& request);

 private:
  TClients& clients_;
  TSubscribes& subscribes_;
  TChanges& changes_;
};

}  // namespace grevik
