// The mixed phase: worker threads run commands; at each checkpoint they pause, and the checker
// sets the server's lists against the workers' models and samples the server's memory.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "support/param_text.h"
#include "worker.h"

namespace grevik::soak {

namespace {

using namespace std::chrono_literals;

// The mixed phase is cut into ten equal parts, so 600 seconds give a checkpoint every 60.
constexpr int kCheckpoints = 10;
// The checker asks for the lists of these schemas and no others, so they have to cover every
// schema in which the workers take locks; a lock elsewhere would look missing.
constexpr int32_t kRecordSchemas[] = {0, 1, 3, 4};
constexpr int32_t kIntervalSchemas[] = {1, 2};
// How long the clean-up of connections closed just before a checkpoint may lag behind, and
// of all connections closed at the end.
constexpr auto kSettleTime = 10s;
constexpr auto kFinalSettleTime = 60s;
// Memory rule: after the first checkpoint (warm-up), the last may be at most this much above it.
constexpr double kGrowthFactor = 1.2;
// 4 MiB on top of the factor, so that a server with a small footprint is not failed for a few
// allocations.
constexpr int64_t kGrowthSlack = 4 << 20;

// The server's tables as its lists show them, one line per entry.
struct Tables {
  std::vector<std::string> clients;
  std::vector<std::string> record_locks;
  std::vector<std::string> interval_locks;
};

// Reads the server's lists over a connection of its own, which never registers (so it is in
// none of them).
class Checker {
 public:
  Checker(const Options& options, Failures& failures) : options_(options), failures_(failures) {}

  // Whether the server's lists equal `expected`; a difference may last `settle` while the
  // server finishes closing connections. Reports the differences left.
  bool Agree(const Tables& expected, const std::string& when,
             std::chrono::seconds settle = kSettleTime) {
    // The expected tables stay fixed while the server's are read again and again, so the caller
    // must keep the clients still until this returns.
    const auto deadline = std::chrono::steady_clock::now() + settle;
    for (;;) {
      std::optional<Tables> actual = Read();
      // A list that could not be read ends the check without another try; ListText has already
      // reported why.
      if (!actual) return false;
      const ListDiff diffs[] = {CompareLines(expected.clients, actual->clients),
                                CompareLines(expected.record_locks, actual->record_locks),
                                CompareLines(expected.interval_locks, actual->interval_locks)};
      const char* names[] = {"CONNECT_LIST", "LOCK_LIST", "LOCK2_LIST"};
      bool agree = diffs[0].Empty() && diffs[1].Empty() && diffs[2].Empty();
      if (agree) return true;
      // Tested after a comparison, so the tables are compared at least once, and differences are
      // reported from the latest reading.
      if (std::chrono::steady_clock::now() > deadline) {
        for (int i = 0; i < 3; ++i) {
          if (diffs[i].Empty()) continue;
          failures_.Add(when + ": " + names[i] +
                        " differs from the clients' models: " + DescribeDiff(diffs[i], 5));
        }
        return false;
      }
      std::this_thread::sleep_for(200ms);
    }
  }

 private:
  // Connects on first use and again after an error, because the handler below closes the client.
  // Each way of returning nullopt adds a failure first, so callers need not report it.
  std::optional<std::string> ListText(const char* command, const std::string& params) {
    try {
      if (!client_.IsOpen()) client_.Connect(options_.host, options_.port);
      std::optional<std::string> reply = client_.Request(command, params, true, 30s);
      if (reply) return GetStr(*reply, "STR");
      failures_.Add(std::string(command) + " " + params + " was not answered within 30 s");
    } catch (const ClientError& error) {
      failures_.Add(std::string(command) + " " + params + ": " + error.what());
      client_.Close();
    }
    return std::nullopt;
  }

  // All the lists or nothing: a partly filled result would make the entries not yet read look
  // missing. The lists come from separate requests, so they fit together only while no client
  // changes anything.
  std::optional<Tables> Read() {
    Tables tables;
    std::optional<std::string> text = ListText("CONNECT_LIST", "");
    if (!text) return std::nullopt;
    for (const std::string& item : ListItemsOf(*text, "CONNECTIONS")) {
      tables.clients.push_back(ClientLineOfText(item));
    }
    for (int32_t schema : kRecordSchemas) {
      // text is used again for every list, and the assignment inside the condition tests the new
      // reply.
      if (!(text = ListText("LOCK_LIST", "&SCHEMA=" + std::to_string(schema)))) return std::nullopt;
      for (const std::string& item : ListItemsOf(*text, "LOCKS")) {
        tables.record_locks.push_back(EntryLine(RecordLockOfText(item)));
      }
    }
    for (int32_t schema : kIntervalSchemas) {
      if (!(text = ListText("LOCK2_LIST", "&SCHEMA=" + std::to_string(schema)))) {
        return std::nullopt;
      }
      for (const std::string& item : ListItemsOf(*text, "LOCKS")) {
        tables.interval_locks.push_back(EntryLine(IntervalLockOfText(item)));
      }
    }
    return tables;
  }

  const Options& options_;
  Failures& failures_;
  GrevikClient client_;
};

// A worker that is not live adds neither its client line nor its locks, so the comparison also
// demands that the server has dropped them.
Tables ModelTables(const std::vector<std::unique_ptr<Worker>>& workers) {
  Tables tables;
  for (const auto& worker : workers) {
    if (!worker->live()) continue;
    tables.clients.push_back(worker->ClientLineText());
    for (const RecordLock& lock : worker->locks()) tables.record_locks.push_back(EntryLine(lock));
    for (const IntervalLock& lock : worker->interval_locks()) {
      tables.interval_locks.push_back(EntryLine(lock));
    }
  }
  return tables;
}

// Every live subscription must have received what surely reached it; then a new epoch starts.
int CheckDeliveries(MixedContext& context, std::vector<std::unique_ptr<Worker>>& workers,
                    const std::string& when) {
  // A slot is used again by later generations of its worker, so being live is not enough: the
  // generation must still be the one that published. The slot works as an index because workers
  // are created in slot order.
  auto publisher_live = [&](const Publisher& publisher) {
    const Worker& worker = *workers[publisher.slot];
    return worker.live() && worker.generation() == publisher.generation;
  };
  std::vector<std::string> missing;
  int subscriptions = 0;
  for (auto& worker : workers) {
    for (Subscription& subscription : worker->subscriptions()) {
      if (worker->live()) {
        ++subscriptions;
        std::vector<std::string> lines = context.changes.Missing(subscription, publisher_live);
        missing.insert(missing.end(), lines.begin(), lines.end());
      }
      // Cleared for workers that are not live as well, so nothing received in this epoch is
      // counted in the next.
      subscription.received.clear();
    }
  }
  // Must follow the loop, since Missing judges each subscription against the epoch that ends here.
  context.changes.NextEpoch();
  if (!missing.empty()) {
    std::string text = when + ": " + std::to_string(missing.size()) + " deliveries missing";
    // Quotes the first three lines at most; the count in front covers them all.
    for (std::size_t i = 0; i < missing.size() && i < 3; ++i) text += "; " + missing[i];
    context.failures.Add(text);
  }
  return subscriptions;
}

// The memory rule over the checkpoints' samples; prints the verdict.
void JudgeMemory(const std::vector<std::optional<int64_t>>& rss, double interval_seconds,
                 Failures& failures) {
  // One unread sample is enough to drop the verdict, and that is not counted as a failure.
  for (const auto& sample : rss) {
    if (!sample) {
      std::printf("memory: not measured (no --pid, or its status could not be read)\n");
      return;
    }
  }
  // Needs at least one sample, as front and back of an empty vector are undefined; the caller
  // passes one for each checkpoint.
  const int64_t first = *rss.front(), last = *rss.back();
  // With 100 MiB at the first checkpoint the last may reach 100 x 1.2 + 4 = 124 MiB. Samples in
  // between are not compared.
  const int64_t limit =
      static_cast<int64_t>(static_cast<double>(first) * kGrowthFactor) + kGrowthSlack;
  // Ten samples have nine intervals between them: at 60 seconds each that is 9 minutes. A single
  // sample would give 0, which the print below guards against.
  const double minutes = interval_seconds * static_cast<double>(rss.size() - 1) / 60.0;
  std::printf(
      "memory: first checkpoint %s, last %s (%+.1f MiB/min after warm-up); rule: last <= "
      "1.2 x first + 4 MiB = %s: %s\n",
      MiBText(first).c_str(), MiBText(last).c_str(),
      minutes > 0 ? static_cast<double>(last - first) / (1 << 20) / minutes : 0.0,
      MiBText(limit).c_str(), last <= limit ? "flat" : "GROWING");
  if (last > limit) {
    failures.Add("the server's memory grew from " + MiBText(first) + " to " + MiBText(last));
  }
}

// Checkpoint k, while every worker waits: deliveries, the server's tables and its memory, and
// one line of figures. Returns the server's resident memory.
std::optional<int64_t> Check(int k, double elapsed, double interval, MixedContext& context,
                             std::vector<std::unique_ptr<Worker>>& workers, Checker& checker,
                             int64_t* requests_before) {
  const std::string when = "checkpoint " + std::to_string(k);
  // Runs before the tables are compared and also starts the next epoch, so it may be called just
  // once per checkpoint.
  const int subscriptions = CheckDeliveries(context, workers, when);
  const Tables model = ModelTables(workers);
  // The result is not used, because Agree reports the differences itself. It may wait up to
  // kSettleTime, and the memory is sampled after that.
  checker.Agree(model, when);
  const std::optional<int64_t> rss = ResidentBytes(context.options.pid);
  // The counter runs through the whole phase; subtracting the value kept from the previous
  // checkpoint gives the requests of this interval for the rate.
  const int64_t requests = context.requests.load();
  std::printf(
      "%s at %.0f s: %zu clients, %zu record locks, %zu interval locks, %d subscriptions; "
      "%lld requests (%.0f/s), %lld refused, %lld reconnects, %lld deliveries; server RSS %s\n",
      when.c_str(), elapsed, model.clients.size(), model.record_locks.size(),
      model.interval_locks.size(), subscriptions, static_cast<long long>(requests),
      static_cast<double>(requests - *requests_before) / interval,
      static_cast<long long>(context.refusals.load()),
      static_cast<long long>(context.reconnects.load()),
      static_cast<long long>(context.deliveries.load()), rss ? MiBText(*rss).c_str() : "-");
  *requests_before = requests;
  return rss;
}

}  // namespace

void RunMixedPhase(const Options& options, Failures& failures) {
  const double interval = static_cast<double>(options.seconds) / kCheckpoints;
  std::printf("mixed phase: %d clients for %d s, a checkpoint every %.0f s, think time 0-%d ms\n",
              options.connections, options.seconds, interval, 2 * options.think_ms);
  MixedContext context(options, failures);
  // Filled completely before the first thread starts and not resized afterwards: the threads hold
  // references to its elements.
  std::vector<std::unique_ptr<Worker>> workers;
  for (int slot = 0; slot < options.connections; ++slot) {
    workers.push_back(std::make_unique<Worker>(slot, context));
  }
  Checker checker(options, failures);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (auto& worker : workers) threads.emplace_back([&worker] { worker->Run(); });

  std::vector<std::optional<int64_t>> rss;
  int64_t requests_before = 0;
  for (int k = 1; k <= kCheckpoints; ++k) {
    // Measured from the start and not from the previous checkpoint, so time spent checking does
    // not push later ones back. If a check overran its interval, this returns at once.
    std::this_thread::sleep_until(start + std::chrono::duration<double>(interval * k));
    // Set before this thread arrives at the barrier; the workers learn from the flag that they are
    // to meet it there.
    context.pause = true;
    context.sync.arrive_and_wait();  // every connection flushed
    context.sync.arrive_and_wait();  // every subscription polled
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Both flags change while the workers are held before the third meeting, so they see the new
    // values when they resume. Changed after it, a worker could run on with the old ones.
    context.pause = false;
    context.stop = k == kCheckpoints;
    // Reads the workers' models and clears their received deliveries from this thread, which is
    // possible because they do not run between the second and third meeting.
    rss.push_back(Check(k, elapsed, interval, context, workers, checker, &requests_before));
    context.sync.arrive_and_wait();  // resume
  }
  // The last checkpoint has set stop, so the threads can end; after the join the workers belong to
  // this thread alone.
  for (std::thread& thread : threads) thread.join();

  // Even slots pass true and odd ones false, so both ways of finishing are used in one run.
  for (std::size_t i = 0; i < workers.size(); ++i) workers[i]->Finish(i % 2 == 0);
  // Empty tables are expected now, so any client or lock still listed after the longer settle time
  // is reported as unexpected.
  const bool empty = checker.Agree(Tables{}, "after every client left", kFinalSettleTime);
  std::optional<int64_t> after = ResidentBytes(options.pid);
  std::printf(
      "after every client left: server tables %s; %lld changes published, %lld delivered "
      "(%lld to subscriptions of departed clients); server RSS %s\n",
      empty ? "empty" : "NOT EMPTY", static_cast<long long>(context.changes.published()),
      static_cast<long long>(context.deliveries.load()),
      static_cast<long long>(context.orphan_deliveries.load()),
      after ? MiBText(*after).c_str() : "-");
  // Judges the checkpoint samples alone; the value taken after the clients left is just printed.
  JudgeMemory(rss, interval, failures);
}

}  // namespace grevik::soak
