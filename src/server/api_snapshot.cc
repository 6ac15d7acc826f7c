#include "server/api_snapshot.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "protocol/registry_lock.h"
#include "protocol/traffic_log.h"

namespace grevik {
namespace {

std::atomic<int64_t> g_longest_hold_ns{0};

// Runs copy under RegistryLock and keeps the longest hold.
template <typename Copy>
void UnderLock(Copy&& copy) {
  std::lock_guard lock(RegistryLock());
  auto start = std::chrono::steady_clock::now();
  copy();
  int64_t held =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
  int64_t longest = g_longest_hold_ns.load(std::memory_order_relaxed);
  while (held > longest && !g_longest_hold_ns.compare_exchange_weak(longest, held)) {
  }
}

// The holder's names, copied once per client rather than once per lock.
struct Holder {
  std::string comp_name;
  std::string login;
};

void CopyBase(const TLockBaseItem& lock, LockRowBase& row) {
  row.id = lock.ID;
  row.client_id = lock.Client ? lock.Client->ID : 0;
  row.schema = lock.Schema;
  row.reg_date = lock.RegDate;
  row.upd_date = lock.UpdDate;
  row.upd_counter = lock.UpdCounter;
  row.life_time = lock.LifeTime;
  row.auto_delete = lock.AutoDelete;
  row.session_id = lock.SessionID;
}

// The rows of a lock table. The rows are made before the lock is taken (a table rarely grows
// much in between) and the holders' names are filled in after it is let go.
template <typename Row, typename Item, typename CopyRow>
std::vector<Row> CopyLockRows(const TClients& clients, const TLocksBase<Item>& table,
                              CopyRow copy_row) {
  size_t expected = 0;
  UnderLock([&] { expected = static_cast<size_t>(table.Count()); });
  std::vector<Row> rows(expected + expected / 8 + 16);
  std::unordered_map<int32_t, Holder> holders;
  UnderLock([&] {
    holders.reserve(clients.Count());
    for (int i = 0; i < clients.Count(); ++i) {
      const TClientItem& client = clients.Item(i);
      holders.emplace(client.ID, Holder{client.CompName, client.Login});
    }
    rows.resize(std::max(rows.size(), static_cast<size_t>(table.Count())));
    size_t i = 0;
    for (const auto& [id, lock] : table.items()) {
      CopyBase(*lock, rows[i]);
      copy_row(*lock, rows[i++]);
    }
    rows.resize(i);
  });
  for (Row& row : rows) {
    auto holder = holders.find(row.client_id);
    if (holder == holders.end()) continue;
    row.comp_name = holder->second.comp_name;
    row.login = holder->second.login;
  }
  return rows;
}

std::vector<SubscribeRow> SubscribeRowsOf(const TSubscribes& list, const TChanges& queue) {
  std::vector<SubscribeRow> rows;
  rows.reserve(list.Count());
  for (const auto& [id, item] : list.items()) {
    rows.push_back({item->ID, item->ClientID, item->Kind, item->Created, item->ParamStr,
                    static_cast<int>(queue.QueueOf(item->ID).size())});
  }
  return rows;
}

}  // namespace

std::chrono::nanoseconds LongestCopyHold() {
  return std::chrono::nanoseconds(g_longest_hold_ns.load(std::memory_order_relaxed));
}

TableCounts CopyCounts(const ApiTables& tables) {
  TableCounts counts;
  UnderLock([&] {
    counts.clients = tables.clients.Count();
    counts.locks = tables.locks.Count();
    counts.locks2 = tables.locks2.Count();
    counts.subscribes = tables.subscribes.Count();
    counts.subscribes_all = tables.subscribes_all.Count();
    counts.changes = tables.changes.Count();
    counts.changes_all = tables.changes_all.Count();
    counts.traffic_counter = Traffic().Counter();
  });
  return counts;
}

std::vector<ClientRow> CopyClients(const ApiTables& tables) {
  std::vector<ClientRow> rows;
  UnderLock([&] {
    rows.reserve(tables.clients.Count());
    for (int i = 0; i < tables.clients.Count(); ++i) {
      const TClientItem& c = tables.clients.Item(i);
      ClientRow& row = rows.emplace_back();
      row.id = c.ID;
      row.comp_name = c.CompName;
      row.login = c.Login;
      row.obj_name = c.ObjName;
      row.module_file_name = c.ModuleFileName;
      row.module_version = c.ModuleVersion;
      row.file_version = c.FileVersion;
      row.project = c.Project;
      row.module = c.Module;
      row.reg_time = c.RegTime;
      row.last_time = c.LastTime;
      row.last_alive_time = c.LastAliveTime;
      row.first_alive_time = c.FirstAliveTime;
      if (c.connection) {
        row.peer_ip = c.connection->PeerIP();
        row.peer_port = c.connection->PeerPort();
      }
    }
  });
  return rows;
}

std::vector<LockRow> CopyLocks(const ApiTables& tables) {
  return CopyLockRows<LockRow>(tables.clients, tables.locks,
                               [](const TLockItem& lock, LockRow& row) {
                                 row.ref1 = lock.Ref1;
                                 row.ref2 = lock.Ref2;
                               });
}

std::vector<Lock2Row> CopyLocks2(const ApiTables& tables) {
  return CopyLockRows<Lock2Row>(tables.clients, tables.locks2,
                                [](const TLock2Item& lock, Lock2Row& row) {
                                  row.int1 = lock.Int1;
                                  row.int2 = lock.Int2;
                                  row.date1 = lock.Date1;
                                  row.date2 = lock.Date2;
                                  row.param_str = lock.ParamStr;
                                });
}

SubscribeRows CopySubscribes(const ApiTables& tables) {
  SubscribeRows rows;
  UnderLock([&] {
    rows.targeted = SubscribeRowsOf(tables.subscribes, tables.changes);
    rows.broadcast = SubscribeRowsOf(tables.subscribes_all, tables.changes_all);
  });
  return rows;
}

}  // namespace grevik
