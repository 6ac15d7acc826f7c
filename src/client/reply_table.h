// Readable layouts of reply texts for people: aligned "key  value" rows and record tables.
// Lines end with "\n"; control characters in values are shown as \r, \n, \t or \xNN.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/reply_tree.h"

namespace grevik {

// One row per pair, keys aligned, in the order of the reply. A list gives one row per item; a
// list of records becomes a record table; a nested parameter text is laid out below its key,
// indented.
std::string FormatReplyTable(const std::vector<ReplyField>& reply);
std::string FormatReplyTable(std::string_view text);

// Records as a table: a header row of keys in order of first appearance, then one row per
// record; a record without a key leaves its cell empty.
std::string FormatRecordTable(const std::vector<ReplyRecord>& records);

}  // namespace grevik
