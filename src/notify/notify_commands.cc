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

void NotifyCommands::Subscribe(const Request& request) {
  const int32_t id = AddSubscribe(clients_, subscribes_, request);
  if (LogWants(kLogTrace)) LogTrace("PARAMETERS(OUT): SUBSCRIBE.ID= " + std::to_string(id));
  SendIntReply(request, id);
}

void NotifyCommands::Unsubscribe(const Request& request) {
  const int32_t id = GetInt(request.text, "SubsribeID", 0);
  if (LogWants(kLogTrace)) LogTrace("PARAMETERS(IN): SUBSCRIBE.ID= " + std::to_string(id));
  DropSubscribe(clients_, subscribes_, changes_, request.connection, id);
}

void NotifyCommands::Change(const Request& request) {
  const int32_t client_id = GetInt(request.text, "ClientID", 0);
  const int32_t kind = GetInt(request.text, "Kind", 0);
  const int32_t res_id = GetInt(request.text, "ResID", 0);
  const int32_t claim_id = GetInt(request.text, "ClaimID", 0);
  // Kept as a plain string for reading the values inside it; the shared text for the queue is made
  // from it below.
  const std::string param_str = GetStr(request.text, "ParamStr");
  if (LogWants(kLogTrace)) {
    LogTrace("PARAMETERS(IN): CLIENT.ID= " + std::to_string(client_id) + "; GROUP_SCHEDULE.ID= " +
             std::to_string(res_id) + "; ROOM_SCHEDULE.ID= " + std::to_string(claim_id) +
             "; PARAMSTR= " + EscapeControlChars(param_str));
  }
  const bool outsider = GetBool(param_str, "IsOutsider", false);
  // The change's period is read once, before the loop. For a change over days 10 to 12, a
  // subscription over 12 to 15 gets a copy, since 12 > 12 is false, while one over 13 to 15 is
  // skipped.
  const TDateTime start = PeriodStart(param_str);
  const TDateTime end = PeriodEnd(param_str);
  const SharedText text = param_str;
  for (const auto& [id, subscribe] : subscribes_.OfKind(kind)) {
    if (subscribe->ClientID == client_id && !outsider) continue;
    // Closed periods that share no day.
    if (PeriodStart(subscribe->ParamStr) > end || PeriodEnd(subscribe->ParamStr) < start) continue;
    // ResID is stored as ID1 and ClaimID as ID2, which is why the poll replies ID2.
    changes_.Add(id, client_id, res_id, claim_id, text, subscribe->Departed);
  }
  changes_.KeepWithinBudget();
  clients_.TouchClient(&request.connection);
}

void NotifyCommands::IsChange(const Request& request) {
  const int32_t id = GetInt(request.text, "SubscribeID", 0);
  if (LogWants(kLogTrace)) LogTrace("PARAMETERS(IN): SUBSCRIBE.ID= " + std::to_string(id));
  std::string text;
  const auto taken = changes_.TakeSubscribeChanges(id);
  Bump(request.batch.state().counters.changes_delivered, static_cast<int64_t>(taken.size()));
  for (const auto& change : taken) {
    if (!text.empty()) text += ',';
    text += std::to_string(change->ID2);
  }
  SendStrReply(request, text);
}

int32_t AddSubscribe(TClients& clients, TSubscribes& subscribes, const Request& request) {
  const int32_t client_id = GetInt(request.text, "ClientID", 0);
  const int32_t kind = GetInt(request.text, "Kind", 0);
  std::string param_str = GetStr(request.text, "ParamStr");
  if (LogWants(kLogTrace)) {
    LogTrace("PARAMETERS(IN): CLIENT.ID= " + std::to_string(client_id) +
             "; KIND= " + std::to_string(kind) + "; PARAMSTR= " + EscapeControlChars(param_str));
  }
  // Checked after the trace, so that a refused request is logged too. The 0 cannot be mistaken for
  // a subscription, as IDs start at 1.
  if (!clients.ClientOfConnection(&request.connection)) return 0;
  TSubscribeItem& subscribe = subscribes.Add(client_id, kind, std::move(param_str));
  // Set here because the list leaves the flag false. Change and ChangeAll pass it on with each
  // copy they queue, so those copies are indexed as departed at once.
  subscribe.Departed = clients.IndexOfID(client_id) < 0;
  return subscribe.ID;
}

}  // namespace grevik
