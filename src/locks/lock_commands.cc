#include "locks/lock_commands.h"

#include <string>
#include <utility>

#include "locks/lock_text.h"
#include "log/log.h"
#include "protocol/reply.h"
#include "registry/client_text.h"
#include "support/date_time.h"
#include "support/param_text.h"
#include "support/safe_format.h"
#include "support/server_counters.h"

namespace grevik {
namespace {

// The keys that name a record, shared by LOCK and UNLOCK.
struct RecordKeys {
  int32_t ref1;
  int32_t ref2;
  int32_t schema;
  std::string session;
};

struct LockRequest {
  RecordKeys keys;
  bool can_update;
  int32_t item_id;
  int32_t max_count;
  uint32_t life_time;
  bool auto_delete;
};

// The keys as the PARAMETERS(IN) lines show them, plainly appended: every LOCK and UNLOCK
// writes one.
void AppendKeys(std::string& text, const RecordKeys& keys) {
  text += "REF1=";
  text += std::to_string(keys.ref1);
  text += "; REF2=";
  text += std::to_string(keys.ref2);
  text += "; SCHEMA=";
  text += std::to_string(keys.schema);
}

RecordKeys ReadRecordKeys(std::string_view request) {
  return {GetInt(request, "GroupScheduleID", GetInt(request, "REF1", 0)),
          GetInt(request, "RoomScheduleID", GetInt(request, "REF2", 0)),
          GetInt(request, "Schema", 0),
          GetStr(request, "SessionID", GetStr(request, "Session_ID"))};
}

LockRequest ReadLockRequest(std::string_view request) {
  return {ReadRecordKeys(request),
          GetInt(request, "CanUpdate", 0) != 0,
          GetInt(request, "ItemID", 0),
          GetInt(request, "maxcount", 2147483647),
          static_cast<uint32_t>(GetInt(request, "LifeTime", 0)),
          GetInt(request, "AutoDelete", 0) != 0};
}

// Writes the request into the lock (a new one when lock is null) for the client. A lock
// found by keys counts as refreshed, any other as registered now.
TLockItem& Store(TLocks& locks, TLockItem* lock, TClientItem& client, const LockRequest& r,
                 bool found_by_keys, int64_t counter) {
  const TDateTime now = Now();
  auto store = [&](TLockItem& item) {
    item.Client = &client;
    item.Ref1 = r.keys.ref1;
    item.Ref2 = r.keys.ref2;
    item.Schema = r.keys.schema;
    if (found_by_keys) {
      item.UpdCounter = counter;
      item.UpdDate = now;
    } else {
      item.RegDate = now;
      item.RegCounter = counter;
      item.UpdCounter = counter;
    }
    item.LifeTime = r.life_time;
    item.AutoDelete = r.auto_delete;
    item.SessionID = r.keys.session;
  };
  if (!lock) return locks.AddLock(store);
  locks.Change(*lock, store);
  return *lock;
}

}  // namespace

LockCommands::LockCommands(TClients& clients, TLocks& locks, std::function<int64_t()> counter)
    : clients_(clients), locks_(locks), counter_(std::move(counter)) {}

void LockCommands::Lock(const Request& request) {
  const LockRequest r = ReadLockRequest(request.text);
  if (LogWants(kLogTrace)) {
    std::string text = "PARAMETERS(IN): ";
    AppendKeys(text, r.keys);
    text += "; ITEMID=";
    text += std::to_string(r.item_id);
    text += "; CanUpdate=";
    text += BoolText(r.can_update);
    LogTrace(text);
  }
  TClientItem* client = clients_.ClientOfConnection(&request.connection);
  TLockItem* lock = r.can_update ? locks_.FindByID(r.item_id) : nullptr;
  bool found_by_keys = false;
  if (!lock) {
    lock = locks_.FindByKeys(r.keys.ref1, r.keys.ref2, r.keys.schema,
                             r.can_update ? std::string_view(r.keys.session) : std::string_view());
    found_by_keys = lock != nullptr;
  }
  // Without a record nothing is refreshed or created: a match is a conflict.
  const bool can_update = r.can_update && client;
  bool allowed = true;
  if (can_update) {
    allowed = lock ? lock->Client && lock->Client->ID == client->ID
                   : locks_.CountBySchema(-1, -1, r.keys.schema) < r.max_count;
  }
  int sign = -1;
  if (allowed && (!lock || can_update)) {
    sign = 1;
    if (client) lock = &Store(locks_, lock, *client, r, found_by_keys, counter_());
  }
  ServerCounters& counters = request.batch.state().counters;
  Bump(sign > 0 ? counters.record_locks_granted : counters.record_locks_refused);
  if (lock) {
    SendIntReply(request, static_cast<int64_t>(sign) * lock->ID);
    if (sign < 0) SendStrReply(request, RecordLockText(*lock));
    if (LogWants(kLogTrace)) LogTrace("PARAMETERS(OUT): REQUEST.ID=" + std::to_string(lock->ID));
  } else if (client) {
    // CanUpdate found the schema at its maxcount.
    SendIntReply(request, -1);
    SendStrReply(request, ClientRecordText(*client, request.batch.access_lists()));
    LogTrace("PARAMETERS(OUT): REQUEST.ID=NONE");
  }
}

void LockCommands::Unlock(const Request& request) {
  const int32_t item_id = GetInt(request.text, "ItemID", 0);
  const RecordKeys keys = ReadRecordKeys(request.text);
  if (LogWants(kLogTrace)) {
    std::string text = "PARAMETERS(IN): REQUEST.ID=" + std::to_string(item_id);
    text += "; ";
    AppendKeys(text, keys);
    LogTrace(text);
  }
  if (!locks_.Remove(item_id)) locks_.RemoveByKeys(keys.ref1, keys.ref2, keys.schema, keys.session);
}

void LockCommands::LockList(const Request& request) {
  SendLockList(request, locks_.LocksOfSchema(GetInt(request.text, "SCHEMA", 0)));
}

}  // namespace grevik
