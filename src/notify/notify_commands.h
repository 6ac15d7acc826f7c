// The targeted change notification commands SUBSCRIBE, UNSUBSCRIBE, CHANGE and ISCHANGE.
// Each handler runs inside the command bracket, RegistryLock held.
#pragma once

#include <cstdint>
#include <string_view>

#include "notify/changes.h"
#include "notify/subscribes.h"
#include "protocol/request.h"
#include "registry/clients.h"

namespace grevik {

class NotifyCommands {
 public:
  NotifyCommands(TClients& clients, TSubscribes& subscribes, TChanges& changes);

  // Subscribes to a Kind, within the period of DATE0 and DATE1 of ParamStr; replies the new
  // ID, or 0 to a connection without a client record.
  void Subscribe(const Request& request);
  // Drops the subscription named by SubsribeID with its waiting changes; no reply.
  void Unsubscribe(const Request& request);
  // Queues a copy for every subscription of the Kind whose period shares a day with the
  // change's, the publisher's own subscriptions only when ParamStr sets IsOutsider; no reply.
  void Change(const Request& request);
  // Replies the ClaimIDs waiting for SubscribeID, newest first, joined by ",", and drops them.
  void IsChange(const Request& request);

 private:
  TClients& clients_;
  TSubscribes& subscribes_;
  TChanges& changes_;
};

// SUBSCRIBE and SUBSCRIBE_ALL alike: reads ClientID, Kind and ParamStr, writes their trace
// line and, when the caller has a client record, appends the subscription. Answers its ID, or
// 0 when nothing was stored.
int32_t AddSubscribe(TClients& clients, TSubscribes& subscribes, const Request& request);

}  // namespace grevik
