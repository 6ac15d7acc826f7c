// Counters of the server's work for the metrics page: plain atomics bumped by one call at each
// site, read without stopping anyone. Counts since the server state was made.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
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

// One command word's count and handling times.
struct CommandStats {
  std::string word;
  int64_t count = 0;
  std::array<int64_t, kLatencyBucketsUs.size() + 1> buckets{};  // not cumulative
  int64_t total_ns = 0;
};

// Each command word's count and handling times.
class CommandCounters {
 public:
  // Every command word run so far, in order of first use.
  std::vector<CommandStats> Snapshot() const;

 private:
  friend class CommandMeter;
  // The command table has some twenty words; a stray one past this shares the last slot.
  static constexpr int kMaxSlots = 48;
  struct Slot {
    std::string word;
    std::atomic<int64_t> count{0};
    std::array<std::atomic<int64_t>, kLatencyBucketsUs.size() + 1> buckets{};
    std::atomic<int64_t> total_ns{0};
  };
  int SlotOf(std::string_view word);

  std::mutex adding_;
  std::atomic<int> used_{0};  // slots below this are filled and never change
  std::array<Slot, kMaxSlots> slots_;
};

// Times one run of a command and counts it under its word.
class CommandMeter {
 public:
  CommandMeter(CommandCounters& counters, std::string_view word);
  ~CommandMeter();
  CommandMeter(const CommandMeter&) = delete;
  CommandMeter& operator=(const CommandMeter&) = delete;

 private:
  CommandCounters::Slot& slot_;
  std::chrono::steady_clock::time_point start_;
};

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
  CommandCounters commands;
};

inline void Bump(std::atomic<int64_t>& counter, int64_t by = 1) {
  counter.fetch_add(by, std::memory_order_relaxed);
}
inline void CountConnectionClosed(ServerCounters& counters, CloseReason reason) {
  Bump(counters.connections_closed[static_cast<int>(reason)]);
}

}  // namespace grevik
