// Readable layouts of reply texts for people: aligned "key  value" rows and record tables.
// Lines end with "\n"; control characters in values are shown as \r, \n, \t or \xNN.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grevik {

// One row per pair, keys aligned, in the order of the text. A list value (one holding "|")
// gives one row per item; a list of parameter texts becomes a record table; a value that is
// itself a parameter text is laid out below its key, indented.
std::string FormatReplyTable(std::string_view text);

// Parameter texts as a table: a header row of keys in order of first appearance, then one row
// per record; a record without a key leaves its cell empty.
std::string FormatRecordTable(const std::vector<std::string>& records);

}  // namespace grevik
