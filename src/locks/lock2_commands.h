// The interval-lock commands LOCK2, UNLOCK2, UPDLOCK2 and LOCK2_LIST. Each handler runs inside
// the command bracket, RegistryLock held.
#pragma once

#include <string_view>

#include "locks/locks2.h"
#include "protocol/request.h"
#include "registry/clients.h"

namespace grevik {

class Lock2Commands {
 public:
  Lock2Commands(TClients& clients, TLocks2& locks2);

  // Grants a new lock (+ID) or refuses: -ID of the first overlapping lock and its lock text.
  // A connection without a client record gets no lock and, when nothing overlaps, no reply.
  void Lock2(const Request& request);
  // Removes the lock named by ItemID; no reply.
  void Unlock2(const Request& request);
  // Moves a lock to [Date1, Date2] (+ID) unless another lock overlaps: -ID and that lock's
  // text. A negative ItemID is answered as given, an unknown one as -ItemID, both with the
  // caller's record text (an empty text without a record).
  void UpdLock2(const Request& request);
  // Replies the texts of a schema's interval locks, newest first, under LOCKS.
  void Lock2List(const Request& request);

 private:
  // The caller's record text; empty without a record.
  std::string CallerText(const Request& request) const;

  TClients& clients_;
  TLocks2& locks2_;
};

}  // namespace grevik
