#include "notify/notify_commands.h"

#include <string>

#include "log/log.h"
#include "protocol/reply.h"
#include "support/date_time.h"
#include "support/param_text.h"
#include "support/server_counters.h"

namespace grevik {
namespace {

// The ends of a period that the parameter text leaves open.
constexpr TDateTime kFirstDay = 0;
constexpr TDateTime kLastDay = 999999;

TDateTime PeriodStart(std::string_view param_str) {
  return GetDate(param_str, "DATE0", kFirstDay);
}
TDateTime PeriodEnd(std::string_view param_str) {
  return GetDate(param_str, "DATE1", kLastDay);
}

}  // namespace

NotifyCommands::NotifyCommands(TClients& clients, TSubscribes& subscribes, TChanges& changes)
    : clients_(clients), subscribes_(subscribes), changes_(changes) {}

void NotifyCommands::Subscribe(Connection& connection, std::string_view request) {
  const int32_t id = AddSubscribe(clients_, subscribes_, connection, request);
  if (LogWants(7)) LogTrace("PARAMETERS(OUT): SUBSCRIBE.ID= " + std::to_string(id));
  SendIntReply(&connection, id, request);
}

void NotifyCommands::Unsubscribe(Connection& connection, std::string_view request) {
  const int32_t id = GetInt(request, "SubsribeID", 0);
  if (LogWants(7)) LogTrace("PARAMETERS(IN): SUBSCRIBE.ID= " + std::to_string(id));
  DropSubscribe(clients_, subscribes_, changes_, connection, id);
}

void NotifyCommands::Change(Connection& connection, std::string_view request) {
  const int32_t client_id = GetInt(request, "ClientID", 0);
  const int32_t kind = GetInt(request, "Kind", 0);
  const int32_t res_id = GetInt(request, "ResID", 0);
  const int32_t claim_id = GetInt(request, "ClaimID", 0);
  const std::string param_str = GetStr(request, "ParamStr");
  if (LogWants(7)) {
    LogTrace("PARAMETERS(IN): CLIENT.ID= " + std::to_string(client_id) + "; GROUP_SCHEDULE.ID= " +
             std::to_string(res_id) + "; ROOM_SCHEDULE.ID= " + std::to_string(claim_id) +
             "; PARAMSTR= " + EscapeControlChars(param_str));
  }
  const bool outsider = GetBool(param_str, "IsOutsider", false);
  const TDateTime start = PeriodStart(param_str);
  const TDateTime end = PeriodEnd(param_str);
  for (const auto& [id, subscribe] : subscribes_.OfKind(kind)) {
    if (subscribe->ClientID == client_id && !outsider) continue;
    // Closed periods that share no day.
    if (PeriodStart(subscribe->ParamStr) > end || PeriodEnd(subscribe->ParamStr) < start) continue;
    changes_.Add(id, client_id, res_id, claim_id, param_str);
  }
  clients_.TouchClient(&connection);
}

void NotifyCommands::IsChange(Connection& connection, std::string_view request) {
  const int32_t id = GetInt(request, "SubscribeID", 0);
  if (LogWants(7)) LogTrace("PARAMETERS(IN): SUBSCRIBE.ID= " + std::to_string(id));
  std::string text;
  for (const auto& change : changes_.TakeSubscribeChanges(id)) {
    Bump(Counters().changes_delivered);
    if (!text.empty()) text += ',';
    text += std::to_string(change->ID2);
  }
  SendStrReply(&connection, text, request);
}

int32_t AddSubscribe(TClients& clients, TSubscribes& subscribes, const Connection& caller,
                     std::string_view request) {
  const int32_t client_id = GetInt(request, "ClientID", 0);
  const int32_t kind = GetInt(request, "Kind", 0);
  std::string param_str = GetStr(request, "ParamStr");
  if (LogWants(7)) {
    LogTrace("PARAMETERS(IN): CLIENT.ID= " + std::to_string(client_id) +
             "; KIND= " + std::to_string(kind) + "; PARAMSTR= " + EscapeControlChars(param_str));
  }
  if (!clients.ClientOfConnection(&caller)) return 0;
  return subscribes.Add(client_id, kind, std::move(param_str)).ID;
}

}  // namespace grevik
