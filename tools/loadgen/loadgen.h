// Shared pieces of grevik-loadgen: the options, one worker's tally, and the two workers (the
// Grevik command protocol and Redis) that share the same loop shape.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace grevik::loadgen {

enum class Workload { kLock, kPing, kNotify };

struct Options {
  std::string host = "127.0.0.1";
  int port = 7799;
  int connections = 1;
  int seconds = 10;
  Workload workload = Workload::kLock;
  std::string redis;  // "host:port"; empty runs against Grevik
};

// What one connection measured: the latency of every replied request, in nanoseconds.
struct Tally {
  std::vector<int64_t> latencies_ns;
  std::string error;  // why the worker stopped early; empty when it ran to the end
};

// Every worker connects (and registers) first, then waits for `go`, then loops until
// `deadline`. `ready` counts workers that got as far as waiting.
struct StartLine {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::chrono::steady_clock::time_point deadline;

  void WaitForGo();
};

// Runs connection `index` against the Grevik server of options; never throws.
Tally RunGrevikWorker(const Options& options, int index, StartLine& start);
// Runs connection `index` against the Redis server of options.redis; never throws.
Tally RunRedisWorker(const Options& options, int index, StartLine& start);

// Nanoseconds since `since`.
inline int64_t ElapsedNs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              since)
      .count();
}

}  // namespace grevik::loadgen
