/*
 * Splits reply texts into pairs while the values are still escaped, then decides each value's kind
 * from its shape. ParseReply hands the raw values to ParseValue, which calls ParseReply again on a
 * decoded nested text, so each level of nesting sheds one layer of escaping. Separators are
 * searched before decoding, since an escaped "&" or "|" belongs to the data. NameLockFields is a
 * separate step on the parsed result that merges the doubled lock references.
 */
#include "client/reply_tree.h"

#include <algorithm>

#include "support/ansi.h"
#include "support/param_text.h"

namespace grevik {

namespace {

struct RawPair {
  std::string key;  // decoded, spelled as sent
  // A view into the text given to RawPairs, which must outlive the pair.
  std::string_view raw_value;
};

// Splitting at "&" is exact because keys and values always carry it escaped.
std::vector<RawPair> RawPairs(std::string_view text) {
  std::vector<RawPair> pairs;
  std::size_t start = 0;
  // Segments without a key or without "=" are dropped: "&A=1&x&=2" gives only A=1. After the last
  // segment start passes size(), which ends the loop.
  while (start <= text.size()) {
    std::size_t end = std::min(text.find('&', start), text.size());
    std::string_view segment = text.substr(start, end - start);
    std::size_t equals = segment.find('=');
    if (equals != std::string_view::npos && equals > 0) {
      pairs.push_back({ParamDecode(segment.substr(0, equals)), segment.substr(equals + 1)});
    }
    start = end + 1;
  }
  return pairs;
}

// Empty stretches count as items: "a||b" gives three, and an empty text gives one. At the last
// item end is npos, and substr cuts the huge count end - start to the remaining text.
std::vector<std::string> ListItems(std::string_view raw_value) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    std::size_t end = raw_value.find('|', start);
    items.push_back(ParamDecode(raw_value.substr(start, end - start)));
    if (end == std::string_view::npos) return items;
    start = end + 1;
  }
}

bool IsParamText(std::string_view value) {
  return value.size() > 2 && value.front() == '&' && value.find('=') != std::string_view::npos;
}

// The protocol's lists of records: records even when there is one or none.
bool IsRecordList(std::string_view key) {
  return key == "LOCKS" || key == "CONNECTIONS";
}

ReplyValue ParseValue(std::string_view key, std::string_view raw_value) {
  ReplyValue value;
  if (IsRecordList(key)) {
    std::vector<std::string> items;
    // ListItems would make one empty item of an empty value, and that fails IsParamText; with no
    // items all_of holds and the result is an empty record list. When some item is no parameter
    // text, the general rules below decide.
    if (!raw_value.empty()) items = ListItems(raw_value);
    if (std::all_of(items.begin(), items.end(), IsParamText)) {
      value.kind = ReplyValue::Kind::kRecords;
      for (const std::string& item : items) value.records.push_back(ParseRecord(item));
      return value;
    }
  }
  // A list of records splits at "|" into parameter texts. A text holding such a list, escaped
  // once more (as in STR), does not: its later items begin with "//A", not "/A".
  const bool is_list = raw_value.find('|') != std::string_view::npos;
  if (is_list) value.items = ListItems(raw_value);
  value.text = ParamDecode(raw_value);
  // Tested before the nested text: a decoded list of records also begins with "&" and holds "=",
  // so it would pass for a single parameter text.
  if (is_list && std::all_of(value.items.begin(), value.items.end(), IsParamText)) {
    value.kind = ReplyValue::Kind::kRecords;
    for (const std::string& item : value.items) value.records.push_back(ParseRecord(item));
    value.items.clear();
    value.text.clear();
  } else if (IsParamText(value.text)) {
    value.kind = ReplyValue::Kind::kFields;
    value.fields = ParseReply(value.text);
    value.items.clear();
    value.text.clear();
  } else if (is_list) {
    value.kind = ReplyValue::Kind::kList;
    value.text.clear();
  }
  return value;
}

// The twin pairs of a lock description and the name each reference keeps.
struct LockNames {
  std::string_view first;
  std::string_view second;
};

LockNames NamesFor(std::string_view command) {
  if (AnsiSameText(command, "LOCK2_LIST")) return {"Int1", "Int2"};
  return {"REF1", "REF2"};
}

// Drops a twin and renames the pair kept when both exist with equal values: GROUPSCHEDULE=5 and
// REF1=5 become REF1=5, or Int1=5 for LOCK2_LIST. key_of must return a reference, because the new
// name is written through it.
template <typename Pairs, typename KeyOf, typename SameValue>
void FoldTwins(const LockNames& names, Pairs* pairs, KeyOf key_of, SameValue same) {
  const struct {
    std::string_view twin;
    std::string_view kept;
    std::string_view name;
  } folds[] = {{"GROUPSCHEDULE", "REF1", names.first}, {"ROOMSSCHEDULE", "REF2", names.second}};
  for (const auto& fold : folds) {
    auto find = [&](std::string_view key) {
      return std::find_if(pairs->begin(), pairs->end(),
                          [&](auto& pair) { return key_of(pair) == key; });
    };
    auto twin = find(fold.twin);
    auto kept = find(fold.kept);
    if (twin == pairs->end() || kept == pairs->end() || !same(*twin, *kept)) continue;
    // Renamed before the erase, which shifts later elements and invalidates kept when it lies
    // behind twin.
    key_of(*kept) = std::string(fold.name);
    pairs->erase(twin);
  }
}

void NameRecord(const LockNames& names, ReplyRecord* record) {
  FoldTwins(
      names, record, [](auto& pair) -> std::string& { return pair.first; },
      [](const auto& a, const auto& b) { return a.second == b.second; });
}

void NameFields(const LockNames& names, std::vector<ReplyField>* fields) {
  for (ReplyField& field : *fields) {
    if (field.value.kind == ReplyValue::Kind::kFields) NameFields(names, &field.value.fields);
    for (ReplyRecord& record : field.value.records) NameRecord(names, &record);
  }
  FoldTwins(
      names, fields, [](auto& field) -> std::string& { return field.key; },
      [](const ReplyField& a, const ReplyField& b) {
        // Other kinds have an empty text, so without the kind test two different lists would
        // compare equal.
        return a.value.kind == ReplyValue::Kind::kText && b.value.kind == ReplyValue::Kind::kText &&
               a.value.text == b.value.text;
      });
}

}  // namespace

ReplyRecord ParseRecord(std::string_view text) {
  ReplyRecord record;
  for (const RawPair& pair : RawPairs(text)) {
    record.emplace_back(pair.key, ParamDecode(pair.raw_value));
  }
  return record;
}

std::vector<ReplyField> ParseReply(std::string_view text) {
  std::vector<ReplyField> fields;
  for (const RawPair& pair : RawPairs(text)) {
    fields.push_back({pair.key, ParseValue(pair.key, pair.raw_value)});
  }
  return fields;
}

void NameLockFields(std::string_view command, std::vector<ReplyField>* reply) {
  NameFields(NamesFor(command), reply);
}

void NameLockFields(std::string_view command, std::vector<ReplyRecord>* records) {
  const LockNames names = NamesFor(command);
  for (ReplyRecord& record : *records) NameRecord(names, &record);
}

}  // namespace grevik
