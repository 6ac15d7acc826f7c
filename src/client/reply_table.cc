/*
 * Turns parsed replies into aligned plain text. LayOutFields walks the pairs and recurses into
 * nested texts, handing record lists to LayOutRecords; both append to the caller's string through
 * AddLine, indenting by kIndentStep per level. Record values are made printable before they are
 * measured, so an escaped line break cannot split a row and its longer spelling counts in the
 * column width.
 */
#include "client/reply_table.h"

#include <algorithm>
#include <cstdio>

namespace grevik {

namespace {

constexpr std::size_t kIndentStep = 2;
constexpr std::string_view kGap = "  ";

std::string Printable(std::string_view value) {
  std::string out;
  for (char c : value) {
    // Unsigned, so that bytes from 128 up, such as those of UTF-8 text, pass unchanged where char
    // is signed. Byte 27 comes out as \x1B.
    auto code = static_cast<unsigned char>(c);
    if (code >= 32) {
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", code);
      out += hex;
    }
  }
  return out;
}

// Trims the blanks that padding and the trailing gap leave after the last cell, so empty cells at
// the end of a row add nothing.
void AddLine(std::string* out, std::size_t indent, std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out->append(indent, ' ');
  *out += line;
  *out += '\n';
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string cell(text);
  cell.resize(std::max(width, cell.size()), ' ');
  return cell;
}

// Works in two passes, because the columns are known only after the last record. Records {A=1} and
// {B=2, A=3} give the header "A  B" and the rows "1" and "3  2".
void LayOutRecords(const std::vector<ReplyRecord>& records, std::size_t indent, std::string* out) {
  if (records.empty()) return;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  for (const ReplyRecord& record : records) {
    std::vector<std::string> row(columns.size());
    for (const auto& [key, value] : record) {
      auto found = std::find(columns.begin(), columns.end(), key);
      // Taken before push_back, which can invalidate found; for a new key it equals the old column
      // count, the index the key is about to get.
      std::size_t column = found - columns.begin();
      if (found == columns.end()) columns.push_back(key);
      row.resize(columns.size());
      // For a key repeated within a record, the first non-empty value wins.
      if (row[column].empty()) row[column] = Printable(value);
    }
    rows.push_back(std::move(row));
  }
  std::vector<std::size_t> widths;
  for (const std::string& column : columns) widths.push_back(column.size());
  for (std::vector<std::string>& row : rows) {
    row.resize(columns.size());
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  auto join = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      line += Padded(cells[i], widths[i]);
      line += kGap;
    }
    return line;
  };
  AddLine(out, indent, join(columns));
  for (const std::vector<std::string>& row : rows) AddLine(out, indent, join(row));
}

void LayOutFields(const std::vector<ReplyField>& fields, std::size_t indent, std::string* out) {
  std::size_t width = 0;
  for (const ReplyField& field : fields) width = std::max(width, field.key.size());
  for (const ReplyField& field : fields) {
    std::string key = Padded(Printable(field.key), width) + std::string(kGap);
    const ReplyValue& value = field.value;
    switch (value.kind) {
      case ReplyValue::Kind::kRecords:
        AddLine(out, indent, key);
        LayOutRecords(value.records, indent + kIndentStep, out);
        break;
      case ReplyValue::Kind::kFields:
        AddLine(out, indent, key);
        LayOutFields(value.fields, indent + kIndentStep, out);
        break;
      case ReplyValue::Kind::kList:
        for (const std::string& item : value.items) {
          AddLine(out, indent, key + Printable(item));
          // Later items line up under the first, with blanks in place of the key.
          key.assign(key.size(), ' ');
        }
        break;
      case ReplyValue::Kind::kText:
        AddLine(out, indent, key + Printable(value.text));
        break;
    }
  }
}

}  // namespace

std::string FormatReplyTable(const std::vector<ReplyField>& reply) {
  std::string out;
  LayOutFields(reply, 0, &out);
  return out;
}

std::string FormatReplyTable(std::string_view text) {
  return FormatReplyTable(ParseReply(text));
}

std::string FormatRecordTable(const std::vector<ReplyRecord>& records) {
  std::string out;
  LayOutRecords(records, 0, &out);
  return out;
}

}  // namespace grevik
