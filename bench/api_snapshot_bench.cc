// The API's work on 10,000 record locks: the copy taken under RegistryLock (the hold that
// commands wait for) and the whole /api/locks/ body (copy, then JSON outside the lock).
#include <benchmark/benchmark.h>

#include "null_connection.h"
#include "server/api_controllers.h"

namespace grevik {
namespace {

// Fills a lock table with locks spread over 50 registered clients, then times two depths of the
// same read. BM_CopyLocks calls CopyLocks directly on the tables, while BM_LocksJson asks
// ApiControllers, bound to a like set of tables, for the finished body, so the gap between the two
// times is roughly the price of the JSON.
struct ApiServer {
  explicit ApiServer(int locks) {
    for (NullConnection& connection : connections) {
      TClientItem& client = clients.Add(&connection);
      client.CompName = "\xD0\xC5\xD6\xC5\xCF\xD6\xC8\xDF-1";  // Cyrillic, as workstations send
      client.Login = "anna";
    }
    for (int i = 0; i < locks; ++i) {
      // The parameter hides the member, hence this->. Ref1 is new for each lock, and the clients
      // take turns: locks 0 and 50 both go to client 0, so 10,000 locks give each client 200.
      this->locks.AddLock([&](TLockItem& lock) {
        lock.Client = &clients.Item(i % clients.Count());
        lock.Ref1 = i + 1;
        lock.Ref2 = 1;
        lock.RegDate = 46370.5;
      });
    }
  }

  ServerState state;
  NullOperatorView view;
  NullConnection connections[50];
  TClients clients{state, view};
  TLocks locks{state};
  TLocks2 locks2{state};
  TSubscribes subscribes{state}, subscribes_all{state};
  TChanges changes{state}, changes_all{state};
  ApiControllers api{{clients, locks, locks2, subscribes, subscribes_all, changes, changes_all}};
};

void BM_CopyLocks(benchmark::State& state) {
  ApiServer server(static_cast<int>(state.range(0)));
  const ApiTables tables{server.clients,    server.locks,          server.locks2,
                         server.subscribes, server.subscribes_all, server.changes,
                         server.changes_all};
  for (auto _ : state) benchmark::DoNotOptimize(CopyLocks(tables));
  // Read after the loop: the longest hold, not the mean that the benchmark reports.
  state.counters["longest_hold_us"] =
      std::chrono::duration<double, std::micro>(LongestCopyHold()).count();
}
BENCHMARK(BM_CopyLocks)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LocksJson(benchmark::State& state) {
  ApiServer server(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) bytes = server.api.LocksJson().size();
  state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LocksJson)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grevik
