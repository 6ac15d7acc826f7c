// Copies of the server's tables for the read-only API: each Copy function takes RegistryLock
// only while it copies, so the formatting that follows holds up no command.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "locks/lock_view.h"
#include "locks/locks.h"
#include "locks/locks2.h"
#include "notify/changes.h"
#include "notify/subscribes.h"
#include "registry/client_text.h"
#include "registry/clients.h"

namespace grevik {

// The tables the API reads; all owned by the main object.
struct ApiTables {
  const TClients& clients;
  const TLocks& locks;
  const TLocks2& locks2;
  const TSubscribes& subscribes;
  const TSubscribes& subscribes_all;
  const TChanges& changes;
  const TChanges& changes_all;
};

struct TableCounts {
  int clients = 0;
  int locks = 0;
  int locks2 = 0;
  int subscribes = 0;
  int subscribes_all = 0;
  int changes = 0;
  int changes_all = 0;
  int64_t traffic_counter = 0;
};

struct SubscribeRow {
  int32_t id = 0;
  int32_t client_id = 0;
  int32_t kind = 0;
  double created = 0;
  std::string param_str;
  int waiting = 0;  // changes queued for it
};

struct SubscribeRows {
  std::vector<SubscribeRow> targeted;
  std::vector<SubscribeRow> broadcast;
};

// The longest RegistryLock hold of any copy so far; the metrics show it.
std::chrono::nanoseconds LongestCopyHold();

TableCounts CopyCounts(const ApiTables& tables);
// BLACKLIST from the lists given.
std::vector<ClientRecord> CopyClients(const ApiTables& tables, const AccessLists& lists);
// The locks in table order, copied a slice at a time so that no hold of the lock grows with the
// table: a lock taken or freed meanwhile may or may not show, each one held throughout shows.
std::vector<LockView> CopyLocks(const ApiTables& tables);
std::vector<LockView> CopyLocks2(const ApiTables& tables);
SubscribeRows CopySubscribes(const ApiTables& tables);

}  // namespace grevik
