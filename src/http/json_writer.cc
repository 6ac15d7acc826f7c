/*
 * Appends JSON text to a single string as the calls arrive, so nothing already written is
 * revisited. Keys and values alike pass through Separate, which decides on the comma from two
 * pieces of shared state: a stack with one flag per open container and a mark set by Key. Callers
 * keep the order right themselves: one value after each Key, one End for each Begin.
 */
#include "http/json_writer.h"

#include <charconv>
#include <cmath>

#include "platform/codepage.h"
#include "support/byte_forms.h"
#include "support/date_time.h"

namespace grevik {
namespace {

// How each Windows-1251 byte is written inside a JSON string.
std::string JsonForm(char ch) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto c = static_cast<unsigned char>(ch);
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      if (c < 0x20 || c == 0x7F) return {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      if (c < 0x80) return std::string(1, ch);
      return std::string(Utf8OfCp1251Char(c));
  }
}

void AppendQuoted(std::string& out, std::string_view cp1251) {
  static const ByteForms forms = MakeByteForms(JsonForm);
  out += '"';
  AppendInForms(&out, cp1251, forms);
  out += '"';
}

}  // namespace

// In an array given 1 and 2, the 1 finds the flag true, goes out bare and clears it; the 2 finds
// it false and gets the comma. A value after a key skips all this, since the comma already stands
// before the key.
void JsonWriter::Separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
}

void JsonWriter::BeginObject() {
  Separate();
  out_ += '{';
  first_.push_back(true);
}

void JsonWriter::EndObject() {
  out_ += '}';
  first_.pop_back();
}

void JsonWriter::BeginArray() {
  Separate();
  out_ += '[';
  first_.push_back(true);
}

void JsonWriter::EndArray() {
  out_ += ']';
  first_.pop_back();
}

void JsonWriter::Key(std::string_view name) {
  Separate();
  AppendQuoted(out_, name);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::String(std::string_view cp1251) {
  Separate();
  AppendQuoted(out_, cp1251);
}

void JsonWriter::Int(int64_t value) {
  Separate();
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out_.append(buffer, end);
}

void JsonWriter::Double(double value) {
  // Tested ahead of Separate because Null calls it too; two calls for one value would leave a
  // stray comma.
  if (!std::isfinite(value)) return Null();
  Separate();
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out_.append(buffer, end);
}

void JsonWriter::Bool(bool value) {
  Separate();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  Separate();
  out_ += "null";
}

void JsonWriter::DateTime(double value) {
  if (value == 0 || !std::isfinite(value)) return Null();
  int year, month, day, hour, minute, second, millisecond;
  DecodeDateTime(value, &year, &month, &day, &hour, &minute, &second, &millisecond);
  if (year < 1 || year > 9999) return Null();
  Separate();
  out_ += '"';
  AppendZeroPadded(out_, year, 4);
  out_ += '-';
  AppendZeroPadded(out_, month, 2);
  out_ += '-';
  AppendZeroPadded(out_, day, 2);
  out_ += 'T';
  AppendZeroPadded(out_, hour, 2);
  out_ += ':';
  AppendZeroPadded(out_, minute, 2);
  out_ += ':';
  AppendZeroPadded(out_, second, 2);
  out_ += '"';
}

std::string JsonQuoted(std::string_view cp1251) {
  std::string out;
  AppendQuoted(out, cp1251);
  return out;
}

}  // namespace grevik
