#include "server/api_snapshot.h"

#include <atomic>
#include <mutex>

#include "protocol/registry_lock.h"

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

void CopyBase(const TLockBaseItem& lock, LockRowBase& row) {
  row.id = lock.ID;
  if (lock.Client) {
    row.client_id = lock.Client->ID;
    row.comp_name = lock.Client->CompName;
    row.login = lock.Client->Login;
  }
  row.schema = lock.Schema;
  row.reg_date = lock.RegDate;
  row.upd_date = lock.UpdDate;
  row.upd_counter = lock.UpdCounter;
  row.life_time = lock.LifeTime;
  row.auto_delete = lock.AutoDelete;
  row.session_id = lock.SessionID;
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
    counts.traffic_counter = TrafficCounter;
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
  std::vector<LockRow> rows;
  UnderLock([&] {
    rows.resize(tables.locks.Count());
    size_t i = 0;
    for (const auto& [id, lock] : tables.locks.items()) {
      LockRow& row = rows[i++];
      CopyBase(*lock, row);
      row.ref1 = lock->Ref1;
      row.ref2 = lock->Ref2;
    }
  });
  return rows;
}

std::vector<Lock2Row> CopyLocks2(const ApiTables& tables) {
  std::vector<Lock2Row> rows;
  UnderLock([&] {
    rows.resize(tables.locks2.Count());
    size_t i = 0;
    for (const auto& [id, lock] : tables.locks2.items()) {
      Lock2Row& row = rows[i++];
      CopyBase(*lock, row);
      row.int1 = lock->Int1;
      row.int2 = lock->Int2;
      row.date1 = lock->Date1;
      row.date2 = lock->Date2;
      row.param_str = lock->ParamStr;
    }
  });
  return rows;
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
