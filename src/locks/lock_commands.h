// The record-lock commands LOCK, UNLOCK and LOCK_LIST. Each handler runs inside the command
// bracket, RegistryLock held.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "locks/locks.h"
#include "platform/clock.h"
#include "protocol/request.h"
#include "registry/clients.h"

namespace grevik {

class LockCommands {
 public:
  // counter reads the high-resolution counter that stamps registrations and refreshes.
  LockCommands(TClients& clients, TLocks& locks, std::function<int64_t()> counter = HighResCounter);

  // Grants (+ID), refreshes (+ID, with CanUpdate, the caller's own lock) or refuses: -ID and
  // the holder's lock text, or with CanUpdate at the schema's maxcount -1 and the caller's
  // record text. A connection without a client record gets a lock never, and no reply when
  // nothing stands in the way.
  void Lock(const Request& request);
  // Removes the lock named by ItemID, or else every lock matching the keys; no reply.
  void Unlock(const Request& request);
  // Replies the lock texts of a schema, newest first, under LOCKS.
  void LockList(const Request& request);

 private:
  TClients& clients_;
  TLocks& locks_;
  std::function<int64_t()> counter_;
};

}  // namespace grevik
