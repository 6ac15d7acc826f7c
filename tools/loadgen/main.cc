// grevik-loadgen: drives a Grevik server (or, for comparison, Redis) from N connections at
// once for a fixed time and reports throughput and latency. The last line printed is one JSON
// object for scripts. Exit codes: 0 done, 1 a connection failed, 2 bad command line.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "loadgen.h"

namespace grevik::loadgen {

void StartLine::WaitForGo() {
  // Each worker must pass here exactly once, even after a failed connect, because RunWorkers waits
  // until the count equals the number of connections.
  ready.fetch_add(1);
  ready.notify_all();
  // Returns at once if go is already true, so a late worker cannot miss the start. The deadline is
  // a plain field: it is written before go is set and read only after this wait.
  go.wait(false);
}

namespace {

constexpr const char* kUsage =
    "Usage: grevik-loadgen --host H --port P --connections N --seconds S\n"
    "                      --workload lock|ping|notify [--redis HOST:PORT]\n"
    "With --redis the same loop runs against Redis (SET NX PX + DEL, or PING).\n"
    "--help shows this text, --version the version.\n";

// Thrown for every early end of option parsing. An empty message means that help or, with the
// flag, the version was asked for, which main treats as success.
struct UsageError {
  std::string message;
  bool version = false;  // --version asked
};

int PositiveNumber(const std::string& name, const std::string& text) {
  try {
    std::size_t used = 0;
    int value = std::stoi(text, &used);
    // used must cover the whole text: "80x" converts to 80 with used 2 of 3 and is refused. Zero,
    // negative and out-of-range numbers end in the same error.
    if (used == text.size() && value > 0) return value;
  } catch (const std::exception&) {
  }
  throw UsageError{name + " needs a positive number, not \"" + text + "\""};
}

Workload ParseWorkload(const std::string& text) {
  if (text == "lock") return Workload::kLock;
  if (text == "ping") return Workload::kPing;
  if (text == "notify") return Workload::kNotify;
  throw UsageError{"unknown workload \"" + text + "\""};
}

const char* WorkloadName(Workload workload) {
  switch (workload) {
    case Workload::kLock:
      return "lock";
    case Workload::kPing:
      return "ping";
    case Workload::kNotify:
      return "notify";
  }
  return "?";
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    // Tested before a value is demanded, as these two take none.
    if (name == "--help" || name == "--version") throw UsageError{{}, name == "--version"};
    if (i + 1 >= argc) throw UsageError{name + " needs a value"};
    // The next argument is taken as the value whatever it looks like, and a repeated option
    // overrides the earlier one.
    std::string value = argv[++i];
    if (name == "--host") {
      options.host = value;
    } else if (name == "--port") {
      options.port = PositiveNumber(name, value);
    } else if (name == "--connections") {
      options.connections = PositiveNumber(name, value);
    } else if (name == "--seconds") {
      options.seconds = PositiveNumber(name, value);
    } else if (name == "--workload") {
      options.workload = ParseWorkload(value);
    } else if (name == "--redis") {
      options.redis = value;
    } else {
      throw UsageError{"unknown option " + name};
    }
  }
  return options;
}

// Starts every worker, lets them all connect, then opens the start line for options.seconds.
std::vector<Tally> RunWorkers(const Options& options, double* elapsed_seconds) {
  StartLine start;
  // Sized before the threads start, so each worker writes its own element without a lock and
  // nothing is moved meanwhile.
  std::vector<Tally> tallies(options.connections);
  std::vector<std::thread> threads;
  threads.reserve(options.connections);
  for (int i = 0; i < options.connections; ++i) {
    // i is captured by value because the loop goes on changing it while the thread starts.
    threads.emplace_back([&, i] {
      tallies[i] = options.redis.empty() ? RunGrevikWorker(options, i, start)
                                         : RunRedisWorker(options, i, start);
    });
  }
  // wait(seen) sleeps until the count differs from the value just read, then the count is read
  // again, so an increment between the two steps is not lost.
  for (int seen = start.ready.load(); seen < options.connections; seen = start.ready.load()) {
    start.ready.wait(seen);
  }
  auto begin = std::chrono::steady_clock::now();
  // Must be set before go opens, since the workers read it without a lock as soon as they wake.
  start.deadline = begin + std::chrono::seconds(options.seconds);
  start.go.store(true);
  start.go.notify_all();
  // The tallies are complete only after the joins, and start must outlive the threads that refer
  // to it. The elapsed time therefore includes requests still under way at the deadline.
  for (std::thread& thread : threads) thread.join();
  *elapsed_seconds = static_cast<double>(ElapsedNs(begin)) / 1e9;
  return tallies;
}

double Percentile(const std::vector<int64_t>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  // Expects ascending order and rounds to the nearest index. With 100 samples, 0.99 gives 0.99 *
  // 99 + 0.5 = 98.51, so index 98, and 1.0 gives index 99, the maximum.
  auto at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  // Nanoseconds to milliseconds.
  return static_cast<double>(sorted[at]) / 1e6;
}

int Report(const Options& options, const std::vector<Tally>& tallies, double elapsed) {
  std::vector<int64_t> all;
  int failed = 0;
  for (const Tally& tally : tallies) {
    // Requests answered before a connection failed still count.
    all.insert(all.end(), tally.latencies_ns.begin(), tally.latencies_ns.end());
    if (!tally.error.empty()) {
      // The count rises for each failure but only five are printed: eight failures give five
      // messages and then the total of 8.
      if (++failed <= 5) std::cerr << "connection failed: " << tally.error << "\n";
    }
  }
  if (failed > 5) std::cerr << "... " << failed << " connections failed in all\n";
  std::sort(all.begin(), all.end());
  // Divides by the measured time, whereas "seconds" in the JSON line is the time asked for.
  double rps = elapsed > 0 ? static_cast<double>(all.size()) / elapsed : 0;
  double p50 = Percentile(all, 0.50), p99 = Percentile(all, 0.99), max = Percentile(all, 1.0);
  const char* target = options.redis.empty() ? "grevik" : "redis";
  const char* workload = WorkloadName(options.workload);
  std::printf("%s %s: %d connections, %.1f s, %zu requests\n", target, workload,
              options.connections, elapsed, all.size());
  std::printf("  %.0f requests/s; latency p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", rps, p50, p99,
              max);
  std::printf(
      "{\"target\":\"%s\",\"workload\":\"%s\",\"connections\":%d,\"seconds\":%d,"
      "\"requests\":%zu,\"rps\":%.1f,\"p50_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f}\n",
      target, workload, options.connections, options.seconds, all.size(), rps, p50, p99, max);
  return failed > 0 ? 1 : 0;
}

}  // namespace
}  // namespace grevik::loadgen

int main(int argc, char** argv) {
  using namespace grevik::loadgen;
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& error) {
    if (error.version) {
      std::cout << "grevik-loadgen " << GREVIK_VERSION << "\n";
      return 0;
    }
    // Requested help goes to standard output with code 0; after an error both message and usage go
    // to standard error, which keeps standard output free for results.
    if (!error.message.empty()) std::cerr << error.message << "\n";
    (error.message.empty() ? std::cout : std::cerr) << kUsage;
    return error.message.empty() ? 0 : 2;
  }
  double elapsed = 0;
  std::vector<Tally> tallies = RunWorkers(options, &elapsed);
  return Report(options, tallies, elapsed);
}
