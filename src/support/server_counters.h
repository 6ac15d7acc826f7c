// Process-wide counters of the server's work for the metrics page: plain atomics bumped by
// one call at each site, read without stopping anyone. Counts since the process started.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace grevik {

// Why a command connection ended.
enum class CloseReason { kPeer, kServer, kError };
inline constexpr int kCloseReasons = 3;
// "peer", "server", "error".
const char* CloseReasonName(CloseReason reason);

// Upper bounds of the command latency buckets, in microseconds; the last bucket is unbounded.
inline constexpr std::array<int64_t, 12> kLatencyBucketsUs = {
    10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 50000, 250000};

struct ServerCounters {
  std::atomic<int64_t> connections_accepted{0};
  std::array<std::atomic<int64_t>, kCloseReasons> connections_closed{};
  std::atomic<int64_t> bytes_in{0};
  std::atomic<int64_t> bytes_out{0};
  std::atomic<int64_t> record_locks_granted{0};
  std::atomic<int64_t> record_locks_refused{0};
  std::atomic<int64_t> interval_locks_granted{0};
  std::atomic<int64_t> interval_locks_refused{0};
  std::atomic<int64_t> changes_queued{0};
  std::atomic<int64_t> changes_delivered{0};
  std::atomic<int64_t> log_lines_written{0};
  std::atomic<int64_t> log_lines_lost{0};
};

// The process's counters.
ServerCounters& Counters();

inline void Bump(std::atomic<int64_t>& counter, int64_t by = 1) {
  counter.fetch_add(by, std::memory_order_relaxed);
}
inline void CountConnectionClosed(CloseReason reason) {
  Bump(Counters().connections_closed[static_cast<int>(reason)]);
}

// One command word's count and handling times.
struct CommandStats {
  std::string word;
  int64_t count = 0;
  std::array<int64_t, kLatencyBucketsUs.size() + 1> buckets{};  // not cumulative
  int64_t total_ns = 0;
};

// Times one run of a command and counts it under its word.
class CommandMeter {
 public:
  explicit CommandMeter(std::string_view word);
  ~CommandMeter();
  CommandMeter(const CommandMeter&) = delete;
  CommandMeter& operator=(const CommandMeter&) = delete;

 private:
  int slot_;
  std::chrono::steady_clock::time_point start_;
};

// Every command word run so far, in order of first use.
std::vector<CommandStats> CommandStatsSnapshot();

}  // namespace grevik
