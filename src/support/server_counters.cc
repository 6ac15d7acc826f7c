#include "support/server_counters.h"

#include <algorithm>

namespace grevik {
namespace {

template <typename Slots>
int FindSlot(const Slots& slots, int used, std::string_view word) {
  for (int i = 0; i < used; ++i) {
    if (slots[i].word == word) return i;
  }
  return -1;
}

}  // namespace

const char* CloseReasonName(CloseReason reason) {
  switch (reason) {
    case CloseReason::kPeer:
      return "peer";
    case CloseReason::kServer:
      return "server";
    case CloseReason::kError:
      break;
  }
  return "error";
}

int CommandCounters::SlotOf(std::string_view word) {
  int slot = FindSlot(slots_, used_.load(std::memory_order_acquire), word);
  if (slot >= 0) return slot;
  std::lock_guard hold(adding_);
  int used = used_.load(std::memory_order_relaxed);
  slot = FindSlot(slots_, used, word);
  if (slot >= 0) return slot;
  if (used == kMaxSlots) return kMaxSlots - 1;
  slots_[used].word = std::string(word);
  used_.store(used + 1, std::memory_order_release);
  return used;
}

std::vector<CommandStats> CommandCounters::Snapshot() const {
  int used = used_.load(std::memory_order_acquire);
  std::vector<CommandStats> stats(used);
  for (int i = 0; i < used; ++i) {
    const Slot& slot = slots_[i];
    stats[i].word = slot.word;
    stats[i].count = slot.count.load(std::memory_order_relaxed);
    for (size_t b = 0; b < slot.buckets.size(); ++b) {
      stats[i].buckets[b] = slot.buckets[b].load(std::memory_order_relaxed);
    }
    stats[i].total_ns = slot.total_ns.load(std::memory_order_relaxed);
  }
  return stats;
}

CommandMeter::CommandMeter(CommandCounters& counters, std::string_view word)
    : slot_(counters.slots_[counters.SlotOf(word)]), start_(std::chrono::steady_clock::now()) {}

CommandMeter::~CommandMeter() {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  int64_t us = ns / 1000;
  size_t bucket = std::lower_bound(kLatencyBucketsUs.begin(), kLatencyBucketsUs.end(), us) -
                  kLatencyBucketsUs.begin();
  Bump(slot_.count);
  Bump(slot_.buckets[bucket]);
  Bump(slot_.total_ns, ns);
}

}  // namespace grevik
