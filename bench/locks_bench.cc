// The lock commands against tables that already hold many locks of other keys: LOCK with
// UNLOCK, LOCK2 with UNLOCK2, and the lock part of a disconnect must cost about the same with
// 100 and with 100,000 held locks. Requests go through the command handlers, replies are
// built and sealed; traffic files are left out.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "locks/lock2_commands.h"
#include "locks/lock_commands.h"
#include "locks/locks.h"
#include "locks/locks2.h"
#include "null_connection.h"
#include "protocol/command_batch.h"
#include "registry/clients.h"
#include "registry/operator_view.h"

namespace grevik {
namespace {

constexpr char kStamp[] = "&RID=1&TIME=20240305140709";

// Two registered clients; the holder owns `held` locks in each table, spread over schemas,
// references and dates, none on the keys the caller asks for.
struct LockServer {
  explicit LockServer(int held) {
    clients.Add(&caller);
    TClientItem& owner = clients.Add(&holder);
    state.traffic.Unbind(caller);
    state.traffic.Unbind(holder);
    for (int i = 0; i < held; ++i) {
      locks.AddLock([&](TLockItem& lock) {
        lock.Client = &owner;
        lock.Schema = i % 6;
        lock.Ref1 = 1000 + i;
        lock.Ref2 = i % 13;
        if (i % 2 != 0) lock.SessionID = std::string("S");
      });
      locks2.AddLock([&](TLock2Item& lock) {
        lock.Client = &owner;
        lock.Schema = i % 3;
        lock.Int1 = 1000 + i / 4;
        lock.Int2 = i % 5;
        lock.Date1 = 45000 + (i % 4) * 10;
        lock.Date2 = lock.Date1 + 5;
      });
    }
  }

  ServerState state;
  NullOperatorView view;
  NullConnection caller;
  NullConnection holder;
  TClients clients{state, view};
  TLocks locks{state};
  TLocks2 locks2{state};
  LockCommands lock_commands{clients, locks};
  Lock2Commands lock2_commands{clients, locks2};
};

std::string ItemRequest(int32_t id) {
  return "&ItemID=" + std::to_string(id) + kStamp;
}

void Finish(benchmark::State& state, const LockServer& server, int64_t lines_per_round) {
  if (server.caller.lines != lines_per_round * state.iterations()) {
    state.SkipWithError("unexpected replies");
  }
  state.counters["held"] = static_cast<double>(server.locks.Count());
}

void BM_LockUnlock(benchmark::State& state) {
  LockServer server(static_cast<int>(state.range(0)));
  std::lock_guard lock(server.state.registry_lock);
  const std::string request = std::string("&Schema=0&REF1=5&REF2=7") + kStamp;
  for (auto _ : state) {
    {
      CommandBatch batch(server.state, server.caller);
      server.lock_commands.Lock(Request(batch, "", request));
    }
    {
      CommandBatch batch(server.state, server.caller);
      server.lock_commands.Unlock(Request(batch, "", ItemRequest(server.locks.LastID())));
    }
  }
  Finish(state, server, 1);
}

// The refreshing form: CanUpdate with a session and a cap, released by keys.
void BM_LockCanUpdateUnlockByKeys(benchmark::State& state) {
  LockServer server(static_cast<int>(state.range(0)));
  std::lock_guard lock(server.state.registry_lock);
  const std::string keys = "&Schema=3&REF1=5&REF2=7&SessionID=S";
  const std::string request = keys + "&CanUpdate=1&maxcount=1000000" + kStamp;
  const std::string release = keys + kStamp;
  for (auto _ : state) {
    {
      CommandBatch batch(server.state, server.caller);
      server.lock_commands.Lock(Request(batch, "", request));
    }
    {
      CommandBatch batch(server.state, server.caller);
      server.lock_commands.Unlock(Request(batch, "", release));
    }
  }
  Finish(state, server, 1);
}

void BM_Lock2Unlock2(benchmark::State& state) {
  LockServer server(static_cast<int>(state.range(0)));
  std::lock_guard lock(server.state.registry_lock);
  const std::string request =
      std::string("&Schema=1&Int1=5&Int2=3&Date1=45000&Date2=45007") + kStamp;
  for (auto _ : state) {
    {
      CommandBatch batch(server.state, server.caller);
      server.lock2_commands.Lock2(Request(batch, "", request));
    }
    {
      CommandBatch batch(server.state, server.caller);
      server.lock2_commands.Unlock2(Request(batch, "", ItemRequest(server.locks2.LastID())));
    }
  }
  Finish(state, server, 1);
}

// A client takes ten locks of each kind and leaves.
void BM_TakeTenAndDisconnect(benchmark::State& state) {
  LockServer server(static_cast<int>(state.range(0)));
  std::lock_guard lock(server.state.registry_lock);
  TClientItem& leaving = *server.clients.ClientOfConnection(&server.caller);
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      server.locks.AddLock([&](TLockItem& item) {
        item.Client = &leaving;
        item.Ref1 = i;
      });
      server.locks2.AddLock([&](TLock2Item& item) {
        item.Client = &leaving;
        item.Int1 = i;
      });
    }
    server.locks.RemoveByConnection(&server.caller);
    server.locks2.RemoveByConnection(&server.caller);
  }
  Finish(state, server, 0);
}

BENCHMARK(BM_LockUnlock)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LockCanUpdateUnlockByKeys)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Lock2Unlock2)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TakeTenAndDisconnect)->Arg(100)->Arg(10000)->Arg(100000);

}  // namespace
}  // namespace grevik
