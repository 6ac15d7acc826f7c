/*
 * Splits a settings text into items in one pass, with a single position that the loop and the
 * quoted-item reader both move forward.
 */
#include "support/comma_text.h"

namespace grevik {
namespace {

bool IsBlank(char c) {
  // Leaves out the zero byte and, where char is signed, the bytes from 0x80, which are negative
  // there.
  return c > 0 && c <= ' ';
}

// A quoted item: "" inside stands for one quote; pos ends after the closing quote.
std::string QuotedItem(const std::string& text, size_t& pos) {
  std::string item;
  // Without a closing quote the item runs to the end of the text.
  for (++pos; pos < text.size(); ++pos) {
    if (text[pos] == '"') {
      if (pos + 1 < text.size() && text[pos + 1] == '"') {
        item += '"';
        ++pos;
        continue;
      }
      ++pos;
      break;
    }
    item += text[pos];
  }
  return item;
}

}  // namespace

std::vector<std::string> SplitCommaText(const std::string& text) {
  std::vector<std::string> items;
  size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
  };
  skip_blanks();
  while (pos < text.size()) {
    if (text[pos] == '"') {
      items.push_back(QuotedItem(text, pos));
    } else {
      size_t start = pos;
      while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != ',') ++pos;
      items.push_back(text.substr(start, pos - start));
    }
    skip_blanks();
    if (pos < text.size() && text[pos] == ',') {
      // A comma as the very last character still opens an item: "a," gives a and an empty one.
      if (pos + 1 == text.size()) items.emplace_back();
      ++pos;
      skip_blanks();
    }
  }
  return items;
}

}  // namespace grevik
