// One client of the mixed phase: a registered connection that runs random commands on its own
// thread and keeps a model of what the server holds for it. Every reply is checked against
// that model and the server's rules as far as one client can know them; at a checkpoint the
// worker flushes its connection, polls every subscription empty and waits while the checker
// compares the server's lists with all workers' models.
#pragma once

#include <atomic>
#include <barrier>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "change_log.h"
#include "client/grevik_client.h"
#include "lock_model.h"
#include "soak.h"

namespace grevik::soak {

// What all workers of a run share. `sync` has one place per worker and one for the checker:
// a checkpoint is three rounds of it (connections flushed; subscriptions polled; checked).
struct MixedContext {
  MixedContext(const Options& options, Failures& failures)
      : options(options), failures(failures), sync(options.connections + 1) {}

  // Notes a client identifier that HELO handed out; false when it was handed out before.
  bool NoteClientId(int32_t id);

  const Options& options;
  Failures& failures;
  ChangeLog changes;
  std::barrier<> sync;
  std::atomic<bool> pause{false};
  std::atomic<bool> stop{false};

  std::atomic<int64_t> requests{0};
  std::atomic<int64_t> refusals{0};
  std::atomic<int64_t> reconnects{0};
  std::atomic<int64_t> deliveries{0};
  std::atomic<int64_t> orphan_deliveries{0};

 private:
  std::mutex ids_mutex_;
  std::unordered_set<int32_t> client_ids_;
};

class Worker {
 public:
  Worker(int slot, MixedContext& context);

  // The thread's body; never throws. A failure is reported, the connection closed and the
  // worker leaves the checkpoints.
  void Run();
  // Ends the connection after the run: BYE first, or just closing it.
  void Finish(bool bye);

  // Read by the checker only while the worker waits at a checkpoint.
  bool live() const { return client_.IsOpen() && client_id_ > 0; }
  int generation() const { return generation_; }
  std::string ClientLineText() const;
  const std::vector<RecordLock>& locks() const { return locks_; }
  const std::vector<IntervalLock>& interval_locks() const { return interval_locks_; }
  std::vector<Subscription>& subscriptions() { return subscriptions_; }

 private:
  enum class Action {
    kLock,
    kRefreshLock,
    kUnlock,
    kLock2,
    kMoveLock2,
    kUnlock2,
    kSubscribe,
    kUnsubscribe,
    kChange,
    kPoll,
    kPing,
    kKeepAlive,
    kHeloAgain,
    kReconnect,
  };

  // worker.cc: connection, registration, the loop and checkpoints.
  void Connect();
  std::string Login() const;  // unique to this connection, so its locks can be told apart
  int32_t Helo();
  void Register();
  void Ping();
  bool Checkpoint();
  void Step(Action action);
  void Think();
  void Reconnect();
  void Abandon();
  std::string Ask(std::string_view command, const std::string& params);
  std::vector<std::string> AskLock(std::string_view command, const std::string& params);
  void Send(std::string_view command, const std::string& params);
  [[noreturn]] void Fail(const std::string& what) const;
  int Pick(int count);
  int Between(int low, int high);
  bool Chance(double probability);

  // worker_locks.cc: record and interval locks.
  void Lock();
  void RefreshLock();
  void Unlock();
  void Lock2();
  void MoveLock2();
  void Unlock2();
  void CheckRecordHolder(const LockRequest& request, bool can_update, int32_t id,
                         const std::string& holder_text);
  IntervalLock RandomInterval();

  // worker_changes.cc: subscriptions, changes and polls.
  void Subscribe();
  void Unsubscribe();
  void Change();
  void Poll(Subscription& subscription, bool orphan);
  void DrainSubscriptions();
  Period RandomPeriod();
  int CountSubscriptions(Form form) const;

  const int slot_;
  MixedContext& context_;
  GrevikClient client_;
  std::mt19937 random_;
  std::discrete_distribution<int> actions_;

  int generation_ = 0;
  int32_t client_id_ = 0;
  int32_t last_lock_id_ = 0;
  int32_t last_lock2_id_ = 0;
  int32_t last_subscription_id_[2] = {0, 0};
  std::vector<RecordLock> locks_;
  std::vector<IntervalLock> interval_locks_;
  std::vector<Subscription> subscriptions_;
  // Subscriptions of earlier connections: gone with their client, but changes queued for
  // them stay until somebody polls their identifier. Polled at the next checkpoint.
  std::vector<Subscription> orphans_;
};

}  // namespace grevik::soak
