// The change notification commands against queues that already hold many changes for other
// subscriptions: CHANGE with ISCHANGE, CHANGE_ALL with ISCHANGE_ALL, and the notification
// part of a disconnect must cost about the same with 100 and with 100,000 queued changes.
// Requests go through the command handlers, replies are built and sealed; traffic files are
// left out.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "notify/changes.h"
#include "notify/notify_all_commands.h"
#include "notify/notify_commands.h"
#include "notify/subscribes.h"
#include "null_connection.h"
#include "protocol/command_batch.h"
#include "registry/clients.h"
#include "registry/operator_view.h"

namespace grevik {
namespace {

constexpr char kStamp[] = "&RID=1&TIME=20240305140709";
constexpr int kOtherSubscribes = 100;
constexpr int32_t kOtherSubscriber = 9;  // client IDs without records, as requests may give
constexpr int32_t kOtherPublisher = 8;

// The caller (client 1) subscribes to kind 5 in both forms; the publisher is client 2.
// `queued` changes of another client wait in each queue, spread over 100 subscriptions of
// other kinds that never poll.
struct NotifyServer {
  explicit NotifyServer(int queued) {
    clients.Add(&caller);
    clients.Add(&publisher);
    state.traffic.Unbind(caller);
    state.traffic.Unbind(publisher);
    for (int i = 0; i < kOtherSubscribes; ++i) {
      subscribes.Add(kOtherSubscriber, 1000 + i, "");
      subscribes_all.Add(kOtherSubscriber, 1000 + i, "");
    }
    for (int i = 0; i < queued; ++i) {
      const int32_t subscribe_id = 1 + i % kOtherSubscribes;
      changes.Add(subscribe_id, kOtherPublisher, i, i, "&DATE0=20240310");
      changes_all.Add(subscribe_id, kOtherPublisher, i, i, "&X=1");
    }
    const std::string subscribe = std::string("&ClientID=1&Kind=5") + kStamp;
    {
      CommandBatch batch(state, caller);
      commands.Subscribe(Request(batch, "", subscribe));
    }
    {
      CommandBatch batch(state, caller);
      all_commands.SubscribeAll(Request(batch, "", subscribe));
    }
    caller.lines = 0;
  }

  ServerState state;
  NullOperatorView view;
  NullConnection caller;
  NullConnection publisher;
  TClients clients{state, view};
  TSubscribes subscribes{state};
  TChanges changes{state};
  TSubscribes subscribes_all{state};
  TChanges changes_all{state};
  NotifyCommands commands{clients, subscribes, changes};
  NotifyAllCommands all_commands{clients, subscribes_all, changes_all};
};

void Finish(benchmark::State& state, const NotifyServer& server, int64_t lines_per_round,
            int queued) {
  if (server.caller.lines != lines_per_round * state.iterations() ||
      server.changes.Count() != queued || server.changes_all.Count() != queued) {
    state.SkipWithError("unexpected replies or queues");
  }
  state.counters["queued"] = queued;
}

std::string PollRequest(const TSubscribes& subscribes) {
  return "&SubscribeID=" + std::to_string(subscribes.LastID()) + kStamp;
}

void BM_ChangeIsChange(benchmark::State& state) {
  const int queued = static_cast<int>(state.range(0));
  NotifyServer server(queued);
  std::lock_guard lock(server.state.registry_lock);
  const std::string change =
      std::string("&ClientID=2&Kind=5&ResID=3&ClaimID=7&ParamStr=/ADATE0=20240315") + kStamp;
  const std::string poll = PollRequest(server.subscribes);
  for (auto _ : state) {
    {
      CommandBatch batch(server.state, server.publisher);
      server.commands.Change(Request(batch, "", change));
    }
    {
      CommandBatch batch(server.state, server.caller);
      server.commands.IsChange(Request(batch, "", poll));
    }
  }
  Finish(state, server, 1, queued);
}

void BM_ChangeAllIsChangeAll(benchmark::State& state) {
  const int queued = static_cast<int>(state.range(0));
  NotifyServer server(queued);
  std::lock_guard lock(server.state.registry_lock);
  const std::string change = std::string("&ClientID=2&Kind=5&ID1=3&ID2=7&ParamStr=/AX=1") + kStamp;
  const std::string poll = PollRequest(server.subscribes_all);
  for (auto _ : state) {
    {
      CommandBatch batch(server.state, server.publisher);
      server.all_commands.ChangeAll(Request(batch, "", change));
    }
    {
      CommandBatch batch(server.state, server.caller);
      server.all_commands.IsChangeAll(Request(batch, "", poll));
    }
  }
  Finish(state, server, 1, queued);
}

// The publisher subscribes in both forms, publishes ten changes of each form for the caller
// and leaves: what its disconnect clean-up removes.
void BM_SubscribePublishAndLeave(benchmark::State& state) {
  const int queued = static_cast<int>(state.range(0));
  NotifyServer server(queued);
  std::lock_guard lock(server.state.registry_lock);
  const std::string subscribe = std::string("&ClientID=2&Kind=6") + kStamp;
  const std::string change = std::string("&ClientID=2&Kind=5&ClaimID=7&ID2=7") + kStamp;
  for (auto _ : state) {
    {
      CommandBatch batch(server.state, server.publisher);
      server.commands.Subscribe(Request(batch, "", subscribe));
    }
    {
      CommandBatch batch(server.state, server.publisher);
      server.all_commands.SubscribeAll(Request(batch, "", subscribe));
    }
    for (int i = 0; i < 10; ++i) {
      {
        CommandBatch batch(server.state, server.publisher);
        server.commands.Change(Request(batch, "", change));
      }
      {
        CommandBatch batch(server.state, server.publisher);
        server.all_commands.ChangeAll(Request(batch, "", change));
      }
    }
    server.subscribes.RemoveClientSubscribes(2);
    server.subscribes_all.RemoveClientSubscribes(2);
    server.changes.RemoveClientChanges(2);
    server.changes_all.RemoveClientChanges(2);
  }
  Finish(state, server, 0, queued);
}

BENCHMARK(BM_ChangeIsChange)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ChangeAllIsChangeAll)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_SubscribePublishAndLeave)->Arg(100)->Arg(10000)->Arg(100000);

}  // namespace
}  // namespace grevik
