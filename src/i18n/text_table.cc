/*
 * Answers text lookups from an immutable sorted array reached through one atomic pointer.
 * Publishing builds a new array and swaps the pointer, and lookups before that use an array of
 * built-in texts made on first need.
 */
#include "i18n/text_table.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "i18n/default_texts.h"
#include "i18n/res_strings.h"

namespace grevik {
namespace {

// Sorted by identifier, for a binary search.
using PublishedTexts = std::vector<std::pair<int32_t, std::string>>;

// The caller takes ownership. Pairs sort by identifier first, as the binary search in GetText
// requires.
PublishedTexts* Published(const TResStrings& table) {
  auto* texts = new PublishedTexts;
  for (const TResString& item : table.Strings()) texts->emplace_back(item.id, item.text);
  std::sort(texts->begin(), texts->end());
  return texts;
}

const PublishedTexts& BuiltInTexts() {
  // A local static is initialised once even when several threads make their first lookup together.
  static const PublishedTexts* texts = [] {
    TResStrings table;
    FillDefaultTexts(table);
    SetBasicTexts(table);
    return Published(table);
  }();
  return *texts;
}

std::atomic<const PublishedTexts*> current{nullptr};

}  // namespace

std::string GetText(int id) {
  // Acquire pairs with the release store in PublishTexts: a reader that sees the new pointer also
  // sees the filled array behind it.
  const PublishedTexts* texts = current.load(std::memory_order_acquire);
  if (texts == nullptr) texts = &BuiltInTexts();
  auto it = std::lower_bound(texts->begin(), texts->end(), id,
                             [](const auto& item, int key) { return item.first < key; });
  return it != texts->end() && it->first == id ? it->second : std::string();
}

void PublishTexts(const TResStrings& table) {
  // Every table ever published lives to the end of the process: a reader may still hold one.
  static auto* retained = new std::vector<std::unique_ptr<const PublishedTexts>>;
  static std::mutex publishing;
  std::lock_guard lock(publishing);
  retained->emplace_back(Published(table));
  current.store(retained->back().get(), std::memory_order_release);
}

}  // namespace grevik
