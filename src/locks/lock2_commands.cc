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

void Lock2Commands::Lock2(Connection& connection, std::string_view request) {
  const int32_t int1 = GetInt(request, "Int1", 0);
  const int32_t int2 = GetInt(request, "Int2", 0);
  const TDateTime date1 = GetFloat(request, "Date1", 0);
  const TDateTime date2 = GetFloat(request, "Date2", 0);
  const int32_t schema = GetInt(request, "Schema", 0);
  const std::string param_str = GetStr(request, "ParamStr");
  if (LogWants(7)) {
    LogTrace("PARAMETERS(IN): INT1=" + std::to_string(int1) + "; INT2=" + std::to_string(int2) +
             "; DATE1=" + FloatText(date1) + "; DATE2=" + FloatText(date2) +
             "; SCHEMA=" + std::to_string(schema) + "; PARAMSTR=" + param_str);
  }
  TLock2Item* lock = locks2_.FindConflict(int1, int2, date1, date2, schema, -1);
  int sign = -1;
  if (!lock) {
    sign = 1;
    if (TClientItem* client = clients_.ClientOfConnection(&connection)) {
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
  Bump(sign > 0 ? Counters().interval_locks_granted : Counters().interval_locks_refused);
  if (!lock) return;
  SendIntReply(&connection, static_cast<int64_t>(sign) * lock->ID, request);
  if (sign < 0) SendStrReply(&connection, LockText(*lock), request);
  if (LogWants(7)) LogTrace("PARAMETERS(OUT): REQUEST.ID=" + std::to_string(lock->ID));
}

void Lock2Commands::Unlock2(Connection&, std::string_view request) {
  const int32_t item_id = GetInt(request, "ItemID", 0);
  if (LogWants(7)) LogTrace("PARAMETERS(IN): REQUEST.ID=" + std::to_string(item_id));
  locks2_.Remove(item_id);
}

void Lock2Commands::UpdLock2(Connection& connection, std::string_view request) {
  const int32_t item_id = GetInt(request, "ItemID", 0);
  const TDateTime date1 = GetFloat(request, "Date1", 0);
  const TDateTime date2 = GetFloat(request, "Date2", 0);
  if (item_id < 0) {
    SendIntReply(&connection, item_id, request);
    SendStrReply(&connection, CallerText(connection), request);
    return;
  }
  if (LogWants(7)) LogTrace("PARAMETERS(IN): REQUEST.ID=" + std::to_string(item_id));
  TLock2Item* lock = locks2_.FindByID(item_id);
  if (!lock) {
    SendIntReply(&connection, -static_cast<int64_t>(item_id), request);
    SendStrReply(&connection, CallerText(connection), request);
    return;
  }
  const TLock2Item* other =
      locks2_.FindConflict(lock->Int1, lock->Int2, date1, date2, lock->Schema, item_id);
  if (other) {
    SendIntReply(&connection, -static_cast<int64_t>(item_id), request);
    SendStrReply(&connection, LockText(*other), request);
    return;
  }
  // The interval is not indexed, so it may change in place.
  lock->Date1 = date1;
  lock->Date2 = date2;
  SendIntReply(&connection, item_id, request);
}

void Lock2Commands::Lock2List(Connection& connection, std::string_view request) {
  std::string text;
  for (const TLock2Item* lock : locks2_.LocksOfSchema(GetInt(request, "SCHEMA", 0))) {
    AppendLocksItem(text, IntervalLockListText(*lock));
  }
  SendStrReply(&connection, text, request);
}

std::string Lock2Commands::CallerText(const Connection& connection) const {
  const TClientItem* client = clients_.ClientOfConnection(&connection);
  return client ? ClientRecordText(*client) : std::string();
}

}  // namespace grevik
