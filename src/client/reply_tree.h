// A reply text taken apart for people and scripts: pairs in text order, each value plain text,
// a list, a list of records or a nested parameter text. The table and JSON layouts both read
// it, so they agree on what is a list and what is a record.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grevik {

struct ReplyField;

// One record of a list of parameter texts: its pairs in order, values decoded.
using ReplyRecord = std::vector<std::pair<std::string, std::string>>;

struct ReplyValue {
  enum class Kind { kText, kList, kRecords, kFields };
  Kind kind = Kind::kText;
  std::string text;                  // kText: the decoded value
  std::vector<std::string> items;    // kList: the decoded items
  std::vector<ReplyRecord> records;  // kRecords
  std::vector<ReplyField> fields;    // kFields: a parameter text held as one value
};

struct ReplyField {
  std::string key;  // decoded, spelled as sent
  ReplyValue value;
};

// Every pair of text in order, duplicates included: a person wants to see what was sent. LOCKS
// and CONNECTIONS are lists of records even when they hold one record or none.
std::vector<ReplyField> ParseReply(std::string_view text);

// The pairs of one parameter text, flat, duplicates included.
ReplyRecord ParseRecord(std::string_view text);

// A lock description carries each reference twice (GROUPSCHEDULE and REF1, ROOMSSCHEDULE and
// REF2). Keeps one name per field: REF1 and REF2, or Int1 and Int2 in the reply to LOCK2_LIST,
// whose references are an interval lock's. Pairs whose twins differ are left as sent.
void NameLockFields(std::string_view command, std::vector<ReplyField>* reply);
void NameLockFields(std::string_view command, std::vector<ReplyRecord>* records);

}  // namespace grevik
