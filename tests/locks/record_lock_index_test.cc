#include "locks/record_lock_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace grevik {
namespace {

std::vector<int32_t> Ids(const RecordLockIndex::Run& run) {
  std::vector<int32_t> ids;
  run.ForEach([&ids](const RecordLockIndex::Entry& entry) {
    ids.push_back(entry.id);
    return true;
  });
  return ids;
}

// A run that grows past the locks its node keeps and shrinks again, with locks coming back
// out of ID order as a changed lock does, lists its locks in table order at every step.
TEST(RecordLockIndexTest, RunKeepsTableOrderAsItFillsAndDrains) {
  RecordLockIndex::Run run;
  std::set<int32_t> held;
  uint32_t seed = 11;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 16) % below);
  };
  for (int step = 0; step < 1200; ++step) {
    const int32_t id = 1 + next(100);
    // Mostly adds for the first half, mostly removals after it.
    const bool add = next(4) < (step < 600 ? 3 : 1);
    if (add && held.insert(id).second) run.Insert({id, nullptr});
    if (!add && held.erase(id) != 0) run.Erase(id);
    ASSERT_EQ(Ids(run), std::vector<int32_t>(held.begin(), held.end())) << step;
    ASSERT_EQ(run.size(), held.size()) << step;
  }
}

}  // namespace
}  // namespace grevik
