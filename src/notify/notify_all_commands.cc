#include "notify/notify_all_commands.h"

#include <string>

#include "log/log.h"
#include "notify/notify_commands.h"
#include "protocol/reply.h"
#include "support/param_text.h"
#include "support/server_counters.h"

namespace grevik {
namespace {

// ListAppend in place, so that a long queue is not copied once per change.
void AppendItem(std::string& list, std::string_view item) {
  if (!list.empty()) list += '|';
  list += ParamEncodeItem(item);
}

}  // namespace

NotifyAllCommands::NotifyAllCommands(TClients& clients, TSubscribes& subscribes, TChanges& changes)
    : clients_(clients), subscribes_(subscribes), changes_(changes) {}

void NotifyAllCommands::SubscribeAll(const Request& request) {
  const int32_t id = AddSubscribe(clients_, subscribes_, request);
  SendIntReply(request, id);
  if (LogWants(kLogTrace)) LogTrace("PARAMETERS(OUT): RES=" + std::to_string(id));
}

void NotifyAllCommands::UnsubscribeAll(const Request& request) {
  // The parameter name is read in exactly this spelling, whereas the poll reads SubscribeID. A
  // missing one gives 0, which matches no subscription because IDs start at 1.
  const int32_t id = GetInt(request.text, "SubsribeID", 0);
  if (LogWants(kLogTrace)) LogTrace("PARAMETERS(IN): SCRIBE.ID= " + std::to_string(id));
  DropSubscribe(clients_, subscribes_, changes_, request.connection, id);
}

void NotifyAllCommands::ChangeAll(const Request& request) {
  const int32_t client_id = GetInt(request.text, "ClientID", 0);
  const int32_t kind = GetInt(request.text, "Kind", 0);
  const int32_t id1 = GetInt(request.text, "ID1", 0);
  const int32_t id2 = GetInt(request.text, "ID2", 0);
  // Built once before the loop, so that every copy holds the same text object and the queue counts
  // it once.
  const SharedText param_str = GetStr(request.text, "ParamStr");
  if (LogWants(kLogTrace)) {
    LogTrace("PARAMETERS(IN): CLIENT.ID=" + std::to_string(client_id) +
             "; KIND=" + std::to_string(kind) + "; ID1=" + std::to_string(id1) +
             "; ID2=" + std::to_string(id2));
  }
  for (const auto& [id, subscribe] : subscribes_.OfKind(kind)) {
    if (subscribe->ClientID != client_id) {
      changes_.Add(id, client_id, id1, id2, param_str, subscribe->Departed);
    }
  }
  // Runs after the loop, when all copies are queued, so the limits are applied to the whole
  // publication.
  changes_.KeepWithinBudget();
  clients_.TouchClient(&request.connection);
}

void NotifyAllCommands::IsChangeAll(const Request& request) {
  const int32_t id = GetInt(request.text, "SubscribeID", 0);
  if (LogWants(kLogTrace)) LogTrace("PARAMETERS(IN): SUBSCRIBE.ID=" + std::to_string(id));
  // Crosswise on purpose: clients read the ID2 values under "ID1" and the ID1 values under "ID2".
  std::string id2_list;
  std::string id1_list;
  std::string param_list;
  const auto taken = changes_.TakeSubscribeChanges(id);
  Bump(request.batch.state().counters.changes_delivered, static_cast<int64_t>(taken.size()));
  for (const auto& change : taken) {
    AppendItem(id2_list, std::to_string(change->ID2));
    AppendItem(id1_list, std::to_string(change->ID1));
    AppendItem(param_list, change->ParamStr);
  }
  std::string text;
  if (!taken.empty()) {
    text = SetStr(text, "ID1", id2_list);
    text = SetStr(text, "ID2", id1_list);
    text = SetStr(text, "PARAMSTR", param_list);
  }
  SendStrReply(request, text);
  if (LogWants(kLogTrace)) LogTrace("PARAMETERS(OUT): RES=" + text);
}

}  // namespace grevik
