// Lists: items joined by "|", each escaped with ParamEncodeItem.
#include <algorithm>
#include <string>

#include "support/param_text.h"

namespace grevik {
namespace {

// The still encoded n-th item (from 1). A list that starts with an empty item reports that
// item as missing, as the old readers did.
bool RawItem(std::string_view list, int n, std::string_view* item) {
  if (n < 1) return false;
  size_t begin = 0;
  for (int i = 1; i < n; ++i) {
    const size_t bar = list.find('|', begin);
    if (bar == std::string_view::npos) return false;
    begin = bar + 1;
  }
  // The last item has no bar after it; find then gives npos, and min brings that back to the
  // list's end.
  const size_t end = std::min(list.find('|', begin), list.size());
  *item = list.substr(begin, end - begin);
  // In "|b" item 1 is missing, while in "a||b" item 2 exists and is empty. An empty list has no
  // item 1 by the same test.
  return n > 1 || !item->empty();
}

bool RawItemOf(std::string_view text, std::string_view key, int n, std::string_view* item) {
  size_t begin = 0;
  size_t end = 0;
  // The split works on the encoded value. Decoding first would turn an item's "/D" into a bar and
  // cut the item in two.
  if (!LocateValue(text, key, &begin, &end)) return false;
  return RawItem(text.substr(begin, end - begin), n, item);
}

}  // namespace

int ListCount(std::string_view list) {
  if (list.empty()) return 0;
  // A bar inside an item is written as "/D", so the bars counted are separators: "a||b" has 3
  // items.
  return static_cast<int>(std::count(list.begin(), list.end(), '|')) + 1;
}

std::string ListItem(std::string_view list, int n, std::string_view def) {
  std::string_view item;
  if (!RawItem(list, n, &item)) return std::string(def);
  return ParamDecode(item);
}

std::string ListAppend(std::string_view list, std::string_view item) {
  std::string out(list);
  if (!list.empty()) out.push_back('|');
  out.append(ParamEncodeItem(item));
  return out;
}

std::string ListAppend(std::string_view list, int64_t item) {
  return ListAppend(list, std::to_string(item));
}

std::string AppendToList(std::string_view text, std::string_view key, std::string_view item) {
  size_t begin = 0;
  size_t end = 0;
  if (!LocateValue(text, key, &begin, &end)) {
    std::string out(text);
    out.append("&").append(ParamEncode(key)).append("=").append(ParamEncodeItem(item));
    return out;
  }
  // The item goes in at the end of the encoded value, so earlier items are not escaped a second
  // time and later pairs follow unchanged.
  std::string out(text.substr(0, end));
  out.append("|").append(ParamEncodeItem(item)).append(text.substr(end));
  return out;
}

std::string ListItemOf(std::string_view text, std::string_view key, int n, std::string_view def) {
  std::string_view item;
  if (!RawItemOf(text, key, n, &item)) return std::string(def);
  return ParamDecode(item);
}

int32_t ListIntOf(std::string_view text, std::string_view key, int n, int32_t def) {
  std::string_view item;
  int32_t value = 0;
  // An empty item in the middle of a list also gives def, because ReadInteger rejects empty text.
  if (!RawItemOf(text, key, n, &item) || !ReadInteger(ParamDecode(item), &value)) return def;
  return value;
}

}  // namespace grevik
