// The bound on the output that all command connections together hold (queued, being written,
// being sealed). Sessions report every byte they take on and give up; once the total passes
// the limit, the owner is told to end the connections that hold the most.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace grevik {

// The limit unless the settings name another.
inline constexpr int64_t kDefaultMaxQueuedOutput = 128ll << 20;

class OutputBudget {
 public:
  // Called, from any thread, when an addition took the total past the limit.
  using OverLimit = std::function<void()>;

  OutputBudget(int64_t limit, OverLimit over_limit)
      : limit_(limit), over_limit_(std::move(over_limit)) {}

  void Add(size_t bytes) {
    const int64_t total = total_.fetch_add(static_cast<int64_t>(bytes)) + bytes;
    if (total > limit_.load(std::memory_order_relaxed) && over_limit_) over_limit_();
  }
  void Remove(size_t bytes) { total_.fetch_sub(static_cast<int64_t>(bytes)); }
  // Adds bytes only when the total stays within the limit, and never tells the owner: for
  // output that yields to the connections' (HTTP bodies).
  bool TryAdd(size_t bytes) {
    int64_t total = total_.load();
    do {
      if (total + static_cast<int64_t>(bytes) > Limit()) return false;
    } while (!total_.compare_exchange_weak(total, total + static_cast<int64_t>(bytes)));
    return true;
  }

  int64_t Total() const { return total_.load(); }
  // True while the total is over the limit. The owner is told again each time, so that
  // trimming is under way for as long as this holds, even after the limit was lowered.
  bool Over() {
    if (Total() <= Limit()) return false;
    if (over_limit_) over_limit_();
    return true;
  }
  int64_t Limit() const { return limit_.load(std::memory_order_relaxed); }
  void SetLimit(int64_t limit) { limit_.store(limit, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> limit_;
  OverLimit over_limit_;
};

}  // namespace grevik
