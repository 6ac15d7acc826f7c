/*
 * Answers the console's API requests from copies of the server's tables. Register ties each path
 * to a method; that method has api_snapshot copy the rows or counts under RegistryLock, then
 * writes the JSON or metrics text with the lock released. The client and lock lists go through
 * ListJson, which hands the writing to worker_, while the other bodies are built on the calling
 * thread. The listening addresses and the serving flag do not come from the tables and have a
 * mutex and an atomic of their own.
 */
#include "server/api_controllers.h"

#include "http/json_writer.h"
#include "protocol/access_lists.h"
#include "registry/client_text.h"
#include "server/metrics_text.h"
#include "support/date_time.h"
#include "support/settings.h"
#include "support/version.h"

namespace grevik {
namespace {

// Modules 1 to 12 whose bits are set.
void PutModules(JsonWriter& json, int32_t module) {
  // Bit i - 1 stands for module i, so 5 (binary 101) gives [1,3]. Bits above the twelfth are left
  // out.
  json.BeginArray();
  for (int i = 1; i <= 12; ++i) {
    if (module & (1 << (i - 1))) json.Int(i);
  }
  json.EndArray();
}

void PutLockBase(JsonWriter& json, const LockView& lock) {
  json.Field("id", lock.id);
  // A lock without a holder still gets all its fields, with client ID 0 and empty names. The
  // string_view casts keep the conditional from making a temporary string for every row.
  json.Field("client_id", lock.holder ? lock.holder->id : 0);
  json.Field("comp_name", lock.holder ? std::string_view(lock.holder->comp_name) : "");
  json.Field("login", lock.holder ? std::string_view(lock.holder->login) : "");
  json.Key("reg_date");
  json.DateTime(lock.reg_date);
  json.Key("upd_date");
  json.DateTime(lock.upd_date);
  json.Field("schema", lock.schema);
  json.Field("upd_date64", lock.upd_counter);
  json.Field("life_time", lock.life_time);
  json.Field("auto_delete", lock.auto_delete);
  json.Field("session_id", std::string_view(lock.session_id));
}

void PutSubscribes(JsonWriter& json, const std::vector<SubscribeRow>& rows) {
  json.BeginArray();
  for (const SubscribeRow& row : rows) {
    json.BeginObject();
    json.Field("id", row.id);
    json.Field("client_id", row.client_id);
    json.Field("kind", row.kind);
    json.Key("created");
    json.DateTime(row.created);
    json.Field("param_str", row.param_str);
    json.Field("waiting", row.waiting);
    json.EndObject();
  }
  json.EndArray();
}

// An object with "now" and the list under name, each row written by put.
template <typename Row, typename Put>
std::string ListJson(const char* name, const std::vector<Row>& rows, Put put) {
  constexpr size_t kRowBytes = 288;  // a lock's row takes about 260
  JsonWriter json;
  // Asks for the estimated size up front so that a long list does not grow the buffer step by
  // step: 1000 rows ask for 288,064 bytes, 64 of them for what surrounds the rows.
  json.Reserve(rows.size() * kRowBytes + 64);
  json.BeginObject();
  json.Key("now");
  json.DateTime(Now());
  json.Key(name);
  json.BeginArray();
  for (const Row& row : rows) {
    json.BeginObject();
    put(json, row);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Take();
}

// The same, made on the worker.
template <typename Row, typename Put>
std::string ListJson(ApiWorker& worker, const char* name, const std::vector<Row>& rows, Put put) {
  // The lambda refers to the caller's rows and put; that holds because Run gives back the finished
  // string, so both are still alive while the worker uses them.
  return worker.Run([&] { return ListJson(name, rows, put); });
}

}  // namespace

void ApiControllers::SetListening(std::vector<std::string> addresses) {
  // StatusJson reads the list under the same mutex, so a status request sees either the old
  // addresses or the new ones, never a half-moved list.
  std::lock_guard hold(listening_mutex_);
  listening_ = std::move(addresses);
}

// The handlers keep this, and the peer filter keeps a reference to the access lists, so this
// object and the server state must outlive their use by http.
void ApiControllers::Register(HttpServer& http) {
  // Short bodies, answered on a thread of their own: never behind a long list.
  http.AddController(
      "/api/health/", [this](const std::string&) { return HealthJson(); }, "application/json",
      ApiLane::kShort);
  http.AddController(
      "/api/status/", [this](const std::string&) { return StatusJson(); }, "application/json",
      ApiLane::kShort);
  http.AddController("/api/clients/", [this](const std::string&) { return ClientsJson(); });
  http.AddController("/api/locks/", [this](const std::string&) { return LocksJson(); });
  http.AddController("/api/locks2/", [this](const std::string&) { return Locks2Json(); });
  http.AddController("/api/subscriptions/",
                     [this](const std::string&) { return SubscriptionsJson(); });
  http.AddController(
      "/api/metrics/", [this](const std::string&) { return MetricsText(); }, kMetricsContentType,
      ApiLane::kShort);
  http.SetApiPeerFilter(
      [&lists = tables_.clients.state().access_lists](const std::string& peer_ip) {
        // Reads the lists anew at each check, so a changed black list applies without registering
        // again.
        return IsAddressBlackListed(peer_ip, "", *lists.Read());
      });
}

std::string ApiControllers::HealthJson() const {
  // serving_ starts as false, so the answer is 503 until SetServing(true) is called, and again
  // after SetServing(false).
  if (!serving_.load()) throw ApiAnswer{503, "{\"status\":\"unavailable\"}"};
  return "{\"status\":\"ok\"}";
}

std::string ApiControllers::StatusJson() const {
  // All counts come from one hold of RegistryLock, so they belong to the same moment.
  const TableCounts counts = CopyCounts(tables_);
  const double now = Now();
  JsonWriter json;
  json.BeginObject();
  json.Field("version", VersionText(ProgramVersion()));
  json.Key("start_time");
  json.DateTime(StartTime());
  json.Key("now");
  json.DateTime(now);
  // Times are in days, hence the factor 86400; adding 0.5 before the cast rounds to the nearest
  // second. A quarter of a day gives 21600, and 1.6 seconds give 2. Using the same now as the
  // field above keeps the two consistent.
  json.Field("uptime_seconds", static_cast<int64_t>((now - StartTime()) * 86400.0 + 0.5));
  json.Key("listening");
  json.BeginArray();
  {
    // Held only while the addresses are written; RegistryLock was released when CopyCounts
    // returned.
    std::lock_guard hold(listening_mutex_);
    for (const std::string& address : listening_) json.String(address);
  }
  json.EndArray();
  json.Field("clients", counts.clients);
  json.Field("record_locks", counts.locks);
  json.Field("interval_locks", counts.locks2);
  json.Field("subscriptions", counts.subscribes);
  json.Field("broadcast_subscriptions", counts.subscribes_all);
  json.Field("queued_changes", counts.changes);
  json.Field("queued_broadcast_changes", counts.changes_all);
  json.Field("traffic_counter", counts.traffic_counter);
  json.EndObject();
  return json.Take();
}

std::string ApiControllers::ClientsJson() const {
  // Holding the shared pointer keeps this one version of the lists alive for the whole copy, so
  // every record is judged by the same lists even if they are replaced meanwhile.
  const std::shared_ptr<const AccessLists> lists = tables_.clients.state().access_lists.Read();
  // CopyClients is an argument, so it has finished on the calling thread before the worker starts;
  // the worker sees only the copied records, never the tables.
  return ListJson(worker_, "clients", CopyClients(tables_, *lists),
                  [&](JsonWriter& json, const ClientRecord& c) {
                    json.Field("id", c.id);
                    json.Field("comp_name", c.comp_name);
                    json.Field("login", c.login);
                    json.Field("project", c.project);
                    json.Key("module");
                    PutModules(json, c.module);
                    json.Key("reg_date");
                    json.DateTime(c.reg_time);
                    json.Key("last_time");
                    json.DateTime(c.last_time);
                    json.Field("peer_ip", c.peer_ip);
                    json.Field("peer_port", c.peer_port);
                    json.Field("black_list", c.black_list);
                    json.Field("obj_name", c.obj_name);
                    json.Field("module_file_name", c.module_file_name);
                    json.Field("module_version", c.module_version);
                    json.Field("file_version", c.file_version);
                    json.Key("last_alive_time");
                    json.DateTime(c.last_alive_time);
                    json.Key("first_alive_time");
                    json.DateTime(c.first_alive_time);
                  });
}

std::string ApiControllers::LocksJson() const {
  return ListJson(worker_, "locks", CopyLocks(tables_), [](JsonWriter& json, const LockView& lock) {
    PutLockBase(json, lock);
    // Both keys are written twice, under two names each: a lock with key1 7 has 7 in
    // group_schedule and in ref1. A change to one name's value has to be made to the other as
    // well.
    json.Field("group_schedule", lock.key1);
    json.Field("rooms_schedule", lock.key2);
    json.Field("ref1", lock.key1);
    json.Field("ref2", lock.key2);
  });
}

std::string ApiControllers::Locks2Json() const {
  return ListJson(worker_, "locks2", CopyLocks2(tables_),
                  [](JsonWriter& json, const LockView& lock) {
                    PutLockBase(json, lock);
                    // Here the keys appear once, as int1 and int2, followed by the two dates and
                    // the parameter text that the rows of LocksJson do not have.
                    json.Field("int1", lock.key1);
                    json.Field("int2", lock.key2);
                    json.Key("date1");
                    json.DateTime(lock.date1);
                    json.Key("date2");
                    json.DateTime(lock.date2);
                    json.Field("param_str", std::string_view(lock.param_str));
                  });
}

std::string ApiControllers::SubscriptionsJson() const {
  // Both lists are copied in one hold, so they match each other. This body is built without the
  // worker and carries no "now" field, unlike those from ListJson.
  const SubscribeRows rows = CopySubscribes(tables_);
  JsonWriter json;
  json.BeginObject();
  json.Key("subscriptions");
  PutSubscribes(json, rows.targeted);
  json.Key("broadcast_subscriptions");
  PutSubscribes(json, rows.broadcast);
  json.EndObject();
  return json.Take();
}

std::string ApiControllers::MetricsText() const {
  // The qualifier is needed: inside the class the plain name finds this member, which takes no
  // arguments, and hides the free function.
  return grevik::MetricsText(tables_.clients.state().counters, CopyCounts(tables_));
}

}  // namespace grevik
