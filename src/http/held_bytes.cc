/*
 * Counts held bytes against two bounds, changing both counts under one mutex.
 */
#include "http/held_bytes.h"

namespace grevik {

void HeldBytes::SetServerBound(TryAdd try_add, Remove remove) {
  std::lock_guard hold(mutex_);
  server_try_add_ = std::move(try_add);
  server_remove_ = std::move(remove);
}

bool HeldBytes::TryTake(size_t bytes) {
  std::lock_guard hold(mutex_);
  const int64_t total = total_.load(std::memory_order_relaxed);
  // With 60 MB held and a 64 MB limit, 5 MB more is refused.
  if (total > 0 && total + static_cast<int64_t>(bytes) > Limit()) return false;
  // Asked last, so a refusal by the own bound leaves nothing to undo here.
  if (server_try_add_ && !server_try_add_(bytes)) return false;
  total_.store(total + static_cast<int64_t>(bytes), std::memory_order_relaxed);
  return true;
}

void HeldBytes::Give(size_t bytes) {
  if (bytes == 0) return;
  std::lock_guard hold(mutex_);
  total_.fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed);
  if (server_remove_) server_remove_(bytes);
}

}  // namespace grevik
