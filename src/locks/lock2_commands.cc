#include "locks/lock2_commands.h"

#include <cstdint>
#include <string>

#include "locks/lock_text.h"
#include "log/log.h"
#include "protocol/reply.h"
#include "registry/client_text.h"
#include "support/date_time.h"
#include "support/param_text.h"
#include "support/server_counters.h"

namespace grevik {

Lock2Commands::Lock2Commands(TClients& clients, TLocks2& locks2)
    : clients_(clients), locks2_(locks2) {}

void Lock2Commands::Lock2(const Request& request) {
  const int32_t int1 = GetInt(request.text, "Int1", 0);
  const int32_t int2 = GetInt(request.text, "Int2", 0);
  const TDateTime date1 = GetFloat(request.text, "Date1", 0);
  const TDateTime date2 = GetFloat(request.text, "Date2", 0);
  const int32_t schema = GetInt(request.text, "Schema", 0);
  const std::string param_str = GetStr(request.text, "ParamStr");
  if (LogWants(kLogTrace)) {
    LogTrace("PARAMETERS(IN): INT1=" + std::to_string(int1) + "; INT2=" + std::to_string(int2) +
             "; DATE1=" + FloatText(date1) + "; DATE2=" + FloatText(date2) +
             "; SCHEMA=" + std::to_string(schema) + "; PARAMSTR=" + EscapeControlChars(param_str));
  }
  TLock2Item* lock = locks2_.FindConflict(int1, int2, date1, date2, schema, -1);
  int sign = -1;
  if (!lock) {
    sign = 1;
    if (TClientItem* client = clients_.ClientOfConnection(&request.connection)) {
      lock = &locks2_.AddLock([&](TLock2Item& item) {
        item.Client = client;
        item.Schema = schema;
        item.RegDate = Now();
        item.Int1 = int1;
        item.Int2 = int2;
        item.Date1 = date1;
        item.Date2 = date2;
        item.ParamStr = param_str;
      });
    }
  }
  // Without a record and without a conflict there is no lock to name, as with LOCK.
  ServerCounters& counters = request.batch.state().counters;
  Bump(sign > 0 ? counters.interval_locks_granted : counters.interval_locks_refused);
  if (!lock) return;
  SendIntReply(request, static_cast<int64_t>(sign) * lock->ID);
  if (sign < 0) SendStrReply(request, LockText(*lock));
  if (LogWants(kLogTrace)) LogTrace("PARAMETERS(OUT): REQUEST.ID=" + std::to_string(lock->ID));
}

void Lock2Commands::Unlock2(const Request& request) {
  const int32_t item_id = GetInt(request.text, "ItemID", 0);
  if (LogWants(kLogTrace)) LogTrace("PARAMETERS(IN): REQUEST.ID=" + std::to_string(item_id));
  locks2_.Remove(item_id);
}

void Lock2Commands::UpdLock2(const Request& request) {
  const int32_t item_id = GetInt(request.text, "ItemID", 0);
  const TDateTime date1 = GetFloat(request.text, "Date1", 0);
  const TDateTime date2 = GetFloat(request.text, "Date2", 0);
  if (item_id < 0) {
    SendIntReply(request, item_id);
    SendStrReply(request, CallerText(request));
    return;
  }
  if (LogWants(kLogTrace)) LogTrace("PARAMETERS(IN): REQUEST.ID=" + std::to_string(item_id));
  TLock2Item* lock = locks2_.FindByID(item_id);
  if (!lock) {
    SendIntReply(request, -static_cast<int64_t>(item_id));
    SendStrReply(request, CallerText(request));
    return;
  }
  const TLock2Item* other =
      locks2_.FindConflict(lock->Int1, lock->Int2, date1, date2, lock->Schema, item_id);
  if (other) {
    SendIntReply(request, -static_cast<int64_t>(item_id));
    SendStrReply(request, LockText(*other));
    return;
  }
  locks2_.Change(*lock, [&](TLock2Item& item) {
    item.Date1 = date1;
    item.Date2 = date2;
  });
  SendIntReply(request, item_id);
}

void Lock2Commands::Lock2List(const Request& request) {
  SendLockList(request, locks2_.LocksOfSchema(GetInt(request.text, "SCHEMA", 0)));
}

std::string Lock2Commands::CallerText(const Request& request) const {
  const TClientItem* client = clients_.ClientOfConnection(&request.connection);
  return client ? ClientRecordText(*client, request.batch.access_lists()) : std::string();
}

}  // namespace grevik
