/*
 * Remembers the sorted column and direction and compares cell texts byte by byte, multiplying the
 * result by the direction.
 */
#include "ui/list_sort.h"

#include <algorithm>

namespace grevik {

namespace {

unsigned char FoldAscii(char c) {
  // Unsigned, so that bytes above 127 sort after the ASCII letters instead of before them.
  unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
}

}  // namespace

void ListSort::Click(int column) {
  // Computed before column_ is overwritten, because it needs the previous column.
  direction_ = column == column_ ? -direction_ : 1;
  column_ = column;
}

int ListSort::Compare(std::string_view a, std::string_view b) const {
  return CompareTextNoCase(a, b) * direction_;
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = FoldAscii(a[i]);
    const unsigned char y = FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text begins the other, the shorter comes first: "ab" before "ABC".
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace grevik
