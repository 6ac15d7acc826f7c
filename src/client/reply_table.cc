#include "client/reply_table.h"

#include <algorithm>
#include <cstdio>

#include "support/param_text.h"

namespace grevik {

namespace {

constexpr std::size_t kIndentStep = 2;
constexpr std::string_view kGap = "  ";

struct RawPair {
  std::string key;  // decoded, spelled as sent
  std::string_view raw_value;
};

// Every pair in text order, duplicates included: a person wants to see what was sent.
// Splitting at "&" is exact because keys and values always carry it escaped.
std::vector<RawPair> RawPairs(std::string_view text) {
  std::vector<RawPair> pairs;
  std::size_t start = 0;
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

std::string Printable(std::string_view value) {
  std::string out;
  for (char c : value) {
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

void LayOutRecords(const std::vector<std::string>& records, std::size_t indent, std::string* out) {
  if (records.empty()) return;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& record : records) {
    std::vector<std::string> row(columns.size());
    for (const RawPair& pair : RawPairs(record)) {
      auto found = std::find(columns.begin(), columns.end(), pair.key);
      std::size_t column = found - columns.begin();
      if (found == columns.end()) columns.push_back(pair.key);
      row.resize(columns.size());
      if (row[column].empty()) row[column] = Printable(ParamDecode(pair.raw_value));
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

void LayOutText(std::string_view text, std::size_t indent, std::string* out) {
  std::vector<RawPair> pairs = RawPairs(text);
  std::size_t width = 0;
  for (const RawPair& pair : pairs) width = std::max(width, pair.key.size());
  for (const RawPair& pair : pairs) {
    std::string key = Padded(Printable(pair.key), width) + std::string(kGap);
    // A list of records splits at "|" into parameter texts. A text holding such a list, escaped
    // once more (as in STR), does not: its later items begin with "//A", not "/A".
    bool is_list = pair.raw_value.find('|') != std::string_view::npos;
    std::vector<std::string> items;
    if (is_list) items = ListItems(pair.raw_value);
    std::string value = ParamDecode(pair.raw_value);
    if (is_list && std::all_of(items.begin(), items.end(), IsParamText)) {
      AddLine(out, indent, key);
      LayOutRecords(items, indent + kIndentStep, out);
    } else if (IsParamText(value)) {
      AddLine(out, indent, key);
      LayOutText(value, indent + kIndentStep, out);
    } else if (is_list) {
      for (const std::string& item : items) {
        AddLine(out, indent, key + Printable(item));
        key.assign(key.size(), ' ');
      }
    } else {
      AddLine(out, indent, key + Printable(value));
    }
  }
}

}  // namespace

std::string FormatReplyTable(std::string_view text) {
  std::string out;
  LayOutText(text, 0, &out);
  return out;
}

std::string FormatRecordTable(const std::vector<std::string>& records) {
  std::string out;
  LayOutRecords(records, 0, &out);
  return out;
}

}  // namespace grevik
