/*
 * Copies the server's tables into plain rows so that callers can format them without holding
 * RegistryLock. Every copy goes through UnderLock, which also records the longest hold so far for
 * LongestCopyHold. Counts, clients and subscriptions are each copied in a single hold and show one
 * moment; the two lock tables are copied in slices, so other threads can get the lock in between.
 */
#include "server/api_snapshot.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace grevik {
namespace {

std::atomic<int64_t> g_longest_hold_ns{0};

// Runs copy under the tables' RegistryLock and keeps the longest hold.
template <typename Copy>
void UnderLock(const ApiTables& tables, Copy&& copy) {
  std::lock_guard lock(tables.clients.state().registry_lock);
  // The clock starts once the lock is held, so time spent waiting for it does not count.
  auto start = std::chrono::steady_clock::now();
  copy();
  int64_t held =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
  int64_t longest = g_longest_hold_ns.load(std::memory_order_relaxed);
  // A failed exchange loads the current value into longest, so the loop ends as soon as another
  // thread has stored a hold at least as long.
  while (held > longest && !g_longest_hold_ns.compare_exchange_weak(longest, held)) {
  }
}

// Locks copied per hold of RegistryLock.
constexpr size_t kCopySlice = 128;

template <typename Item>
std::vector<LockView> CopyLockViews(const ApiTables& tables, const TLocksBase<Item>& table) {
  size_t expected = 0;
  UnderLock(tables, [&] { expected = static_cast<size_t>(table.Count()); });
  std::vector<LockView> views;
  // Leaves room for locks added between the holds, so that the vector seldom has to grow while the
  // lock is held: 800 locks reserve 916 places.
  views.reserve(expected + expected / 8 + 16);
  LockViews viewer;
  int32_t last_id = 0;  // IDs start at 1
  for (bool more = true; more;) {
    UnderLock(tables, [&] {
      // Goes on from the last copied ID, not from a kept iterator, because that lock may be
      // removed between two holds. 300 locks take three holds of 128, 128 and 44; a lock added or
      // removed meanwhile may or may not appear.
      auto it = table.items().upper_bound(last_id);
      for (size_t n = 0; n < kCopySlice && it != table.items().end(); ++n, ++it) {
        views.push_back(viewer.Of(*it->second));
      }
      more = it != table.items().end();
    });
    if (!views.empty()) last_id = views.back().id;
  }
  return views;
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
  UnderLock(tables, [&] {
    counts.clients = tables.clients.Count();
    counts.locks = tables.locks.Count();
    counts.locks2 = tables.locks2.Count();
    counts.subscribes = tables.subscribes.Count();
    counts.subscribes_all = tables.subscribes_all.Count();
    counts.changes = tables.changes.Count();
    counts.changes_all = tables.changes_all.Count();
    counts.traffic_counter = tables.clients.state().traffic.Counter();
  });
  return counts;
}

std::vector<ClientRecord> CopyClients(const ApiTables& tables, const AccessLists& lists) {
  std::vector<ClientRecord> records;
  UnderLock(tables, [&] {
    // The count is read inside the hold that copies, so it cannot change before the loop ends and
    // the vector never grows midway.
    records.reserve(tables.clients.Count());
    for (int i = 0; i < tables.clients.Count(); ++i) {
      records.push_back(CopyClientRecord(tables.clients.Item(i), lists));
    }
  });
  return records;
}

std::vector<LockView> CopyLocks(const ApiTables& tables) {
  return CopyLockViews(tables, tables.locks);
}

std::vector<LockView> CopyLocks2(const ApiTables& tables) {
  return CopyLockViews(tables, tables.locks2);
}

SubscribeRows CopySubscribes(const ApiTables& tables) {
  SubscribeRows rows;
  UnderLock(tables, [&] {
    // Each list goes with its own queue, since the waiting count is looked up there by
    // subscription ID.
    rows.targeted = SubscribeRowsOf(tables.subscribes, tables.changes);
    rows.broadcast = SubscribeRowsOf(tables.subscribes_all, tables.changes_all);
  });
  return rows;
}

}  // namespace grevik
