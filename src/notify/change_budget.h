// ChangeBudget: the server-wide bound on queued changes. The targeted and the broadcast queue
// count their changes against one budget; a publication that takes them past it drops the
// first published changes of either queue, whoever waits for them, so that no subscription
// that is never polled can fill the memory. Every operation is called with RegistryLock held.
#pragma once

#include <cstdint>
#include <vector>

namespace grevik {

class TChanges;

struct ChangeLimits {
  int max_count = 100000;        // queued copies, both queues together
  int64_t max_bytes = 32 << 20;  // their texts (each counted once) and their items
};

// [general] QueuedChangeCount (100000) and QueuedChangeMB (32); negatives count as 0.
ChangeLimits ReadChangeLimits();

// What one queued copy costs beside its text: the item and its places in the indexes.
inline constexpr int64_t kChangeCopyBytes = 256;

class ChangeBudget {
 public:
  ChangeBudget() = default;
  ChangeBudget(const ChangeBudget&) = delete;
  ChangeBudget& operator=(const ChangeBudget&) = delete;

  void SetLimits(const ChangeLimits& limits) { limits_ = limits; }
  const ChangeLimits& limits() const { return limits_; }
  int Count() const { return count_; }
  int64_t Bytes() const { return bytes_; }

  // Called by the queues as they take and let go of changes and texts.
  void Join(TChanges& queue) { queues_.push_back(&queue); }
  void Leave(TChanges& queue);
  void Add(int count, int64_t bytes);
  void Remove(int count, int64_t bytes);

  // Drops the first published changes of the queues while they are over the limits; answers
  // how many went.
  int Enforce();
  // How many changes Enforce dropped since the last call; starts again at 0.
  int TakeDropped();

 private:
  ChangeLimits limits_;
  std::vector<TChanges*> queues_;
  int count_ = 0;
  int64_t bytes_ = 0;
  int dropped_ = 0;
};

// The maintenance cycle's part: reads the limits, drops what is over them and logs one line
// for the changes dropped since the last cycle.
void KeepQueuedChangesBound(ChangeBudget& budget);

}  // namespace grevik
