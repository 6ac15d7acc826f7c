/*
 * Keeps a running count and byte total for the queues that joined and drops changes while either
 * is over its limit. The queues report through Add and Remove; Enforce only picks a queue and
 * calls its DropOldest, which must lead back to Remove for the loop to end. Drops add up until the
 * maintenance cycle takes and logs them.
 */
#include "notify/change_budget.h"

#include <algorithm>
#include <utility>

#include "log/log.h"
#include "notify/changes.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

ChangeLimits ReadChangeLimits() {
  const ChangeLimits defaults;
  ChangeLimits limits;
  limits.max_count =
      std::max(0, ReadIniInteger("general", "QueuedChangeCount", defaults.max_count));
  // Widened before the shift, so that 4096 MB does not overflow an int.
  limits.max_bytes =
      int64_t{std::max(0, ReadIniInteger("general", "QueuedChangeMB",
                                         static_cast<int>(defaults.max_bytes >> 20)))}
      << 20;
  return limits;
}

// Must run before the queue is destroyed, since Enforce follows the raw pointers.
void ChangeBudget::Leave(TChanges& queue) {
  queues_.erase(std::remove(queues_.begin(), queues_.end(), &queue), queues_.end());
}

void ChangeBudget::Add(int count, int64_t bytes) {
  count_ += count;
  bytes_ += bytes;
}

void ChangeBudget::Remove(int count, int64_t bytes) {
  count_ -= count;
  bytes_ -= bytes;
}

int ChangeBudget::Enforce() {
  int dropped = 0;
  while (count_ > limits_.max_count || bytes_ > limits_.max_bytes) {
    // The first published of the queues' first changes goes; the first queue wins a tie.
    TChanges* oldest_queue = nullptr;
    const TChangeItem* oldest = nullptr;
    for (TChanges* queue : queues_) {
      const TChangeItem* first = queue->Oldest();
      if (first && (!oldest || first->Created < oldest->Created)) {
        oldest = first;
        oldest_queue = queue;
      }
    }
    // No queue has a change left, so stop even if a total is still over.
    if (!oldest_queue) break;
    oldest_queue->DropOldest();
    ++dropped;
  }
  dropped_ += dropped;
  return dropped;
}

int ChangeBudget::TakeDropped() {
  return std::exchange(dropped_, 0);
}

void KeepQueuedChangesBound(ChangeBudget& budget) {
  budget.SetLimits(ReadChangeLimits());
  budget.Enforce();
  // Includes what publications dropped between two cycles, not just the Enforce above.
  const int dropped = budget.TakeDropped();
  if (dropped == 0) return;
  LogNote(
      SafeFormat("KeepQueuedChangesBound: %d queued change(s) dropped, the first published "
                 "first (beyond %d changes or %d MB); %d kept",
                 dropped, budget.limits().max_count,
                 static_cast<int>(budget.limits().max_bytes >> 20), budget.Count()));
}

}  // namespace grevik
