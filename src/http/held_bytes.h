// The bytes that the HTTP connections hold together: request bodies being received and reply
// bodies being sent. They have a bound of their own and count against the server-wide output
// bound as well, which takes them only while the workstations' output leaves room.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace grevik {

class HeldBytes {
 public:
  // The server-wide bound: try_add counts bytes when they fit (false: nothing counted),
  // remove gives them back. Both are called from any thread.
  using TryAdd = std::function<bool(size_t bytes)>;
  using Remove = std::function<void(size_t bytes)>;

  void SetLimit(int64_t limit) { limit_.store(limit, std::memory_order_relaxed); }
  int64_t Limit() const { return limit_.load(std::memory_order_relaxed); }
  // Set before the server starts.
  void SetServerBound(TryAdd try_add, Remove remove);

  // Counts bytes when both bounds have room for them; while the connections hold nothing, one
  // body of any size fits their own bound. False: nothing counted.
  bool TryTake(size_t bytes);
  void Give(size_t bytes);

  int64_t Total() const { return total_.load(std::memory_order_relaxed); }
  // Whether the connections' own bound is used up, so that a long body is not even built.
  bool Full() const { return Total() >= Limit(); }

 private:
  std::mutex mutex_;  // makes the check and the count of TryTake one step
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> limit_{64ll << 20};
  TryAdd server_try_add_;
  Remove server_remove_;
};

}  // namespace grevik
