// Lock items: the base shared by record locks and interval locks, and the two kinds.
// A stored lock's Schema, Client and keys (Ref1 and Ref2, or Int1, Int2 and the dates), and a
// record lock's SessionID, AutoDelete and LifeTime, are indexed by its table: change them only
// through the table's Change.
#pragma once

#include <cstdint>

#include "registry/client_item.h"
#include "support/date_time.h"
#include "support/shared_text.h"

namespace grevik {

// LifeTime of a lock that never expires.
constexpr uint32_t kEndlessLifeTime = 4294967295u;

class TLockBaseItem {
 public:
  int32_t Schema = 0;
  int32_t ID = 0;                 // handed out by the table, never reused
  TClientItem* Client = nullptr;  // the owner; not owned, and outlived by none of its locks
  TDateTime RegDate = 0;
  TDateTime UpdDate = 0;   // last refresh found by keys; 0 until then
  int64_t RegCounter = 0;  // high-resolution counter readings
  int64_t UpdCounter = 0;
  uint32_t LifeTime = 0;  // idle seconds of an AutoDelete lock
  bool AutoDelete = false;
  SharedText SessionID;
};

// A record lock: a record named by Schema and two references.
class TLockItem : public TLockBaseItem {
 public:
  int32_t Ref1 = 0;
  int32_t Ref2 = 0;  // under schema 0 the value 0 covers every Ref2 of the Ref1
};

// An interval lock: an object named by Schema, Int1 and Int2, held over [Date1, Date2].
class TLock2Item : public TLockBaseItem {
 public:
  int32_t Int1 = 0;
  int32_t Int2 = 0;  // 0 covers every Int2 of the Int1
  TDateTime Date1 = 0;
  TDateTime Date2 = 0;
  SharedText ParamStr;  // kept for the client, never interpreted
};

}  // namespace grevik
