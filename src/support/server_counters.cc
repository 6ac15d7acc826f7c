/*
 * Keeps run counts and latency histograms per command word in a fixed table of atomics. A
 * CommandMeter finds or claims the slot of its word when built and adds the elapsed time when
 * destroyed; CommandStatsSnapshot copies the filled slots out. Looking up a known word takes no
 * lock, and only adding a new one does.
 */
#include "support/server_counters.h"

#include <algorithm>
#include <mutex>

namespace grevik {
namespace {

// The command table has some twenty words; a stray one past this shares the last slot.
constexpr int kMaxCommandSlots = 48;

struct CommandSlot {
  std::string word;
  std::atomic<int64_t> count{0};
  std::array<std::atomic<int64_t>, kLatencyBucketsUs.size() + 1> buckets{};
  std::atomic<int64_t> total_ns{0};
};

struct CommandSlots {
  std::mutex adding;
  std::atomic<int> used{0};  // slots below this are filled and never change
  std::array<CommandSlot, kMaxCommandSlots> slots;
};

CommandSlots& Slots() {
  static CommandSlots slots;
  return slots;
}

int FindSlot(const CommandSlots& all, int used, std::string_view word) {
  for (int i = 0; i < used; ++i) {
    if (all.slots[i].word == word) return i;
  }
  return -1;
}

// Searches without the lock first, then again under it, because another thread may have added the
// same word in between. Without the second search a word could fill two slots.
int SlotOf(std::string_view word) {
  CommandSlots& all = Slots();
  int slot = FindSlot(all, all.used.load(std::memory_order_acquire), word);
  if (slot >= 0) return slot;
  std::lock_guard hold(all.adding);
  int used = all.used.load(std::memory_order_relaxed);
  slot = FindSlot(all, used, word);
  if (slot >= 0) return slot;
  if (used == kMaxCommandSlots) return kMaxCommandSlots - 1;
  all.slots[used].word = std::string(word);
  // The word must be in place before this store: its release pairs with the acquire loads of used,
  // so a reader that sees the new count also sees the finished word.
  all.used.store(used + 1, std::memory_order_release);
  return used;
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

ServerCounters& Counters() {
  static ServerCounters counters;
  return counters;
}

// slot_ is declared before start_, so the lookup, and any wait for its lock, is done before timing
// begins.
CommandMeter::CommandMeter(std::string_view word)
    : slot_(SlotOf(word)), start_(std::chrono::steady_clock::now()) {}

CommandMeter::~CommandMeter() {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  int64_t us = ns / 1000;
  // Finds the first bound not below the time: 10 us goes to bucket 0, 11 us to bucket 1, and
  // anything above 250000 us to the extra bucket 12.
  size_t bucket = std::lower_bound(kLatencyBucketsUs.begin(), kLatencyBucketsUs.end(), us) -
                  kLatencyBucketsUs.begin();
  CommandSlot& slot = Slots().slots[slot_];
  Bump(slot.count);
  Bump(slot.buckets[bucket]);
  Bump(slot.total_ns, ns);
}

// Each counter is read on its own while commands run, so a run may already show in count but not
// yet in buckets or total_ns.
std::vector<CommandStats> CommandStatsSnapshot() {
  const CommandSlots& all = Slots();
  int used = all.used.load(std::memory_order_acquire);
  std::vector<CommandStats> stats(used);
  for (int i = 0; i < used; ++i) {
    const CommandSlot& slot = all.slots[i];
    stats[i].word = slot.word;
    stats[i].count = slot.count.load(std::memory_order_relaxed);
    for (size_t b = 0; b < slot.buckets.size(); ++b) {
      stats[i].buckets[b] = slot.buckets[b].load(std::memory_order_relaxed);
    }
    stats[i].total_ns = slot.total_ns.load(std::memory_order_relaxed);
  }
  return stats;
}

}  // namespace grevik
