/*
 * Looks up, replaces and appends pairs directly in the encoded text, without building a table of
 * them. A value's own "&" and "=" are written as escapes, so a plain search for these characters
 * finds where pairs and values end; keys are therefore compared in encoded form and only the value
 * is decoded. Lookups by key rest on LocateValue, and SetStr uses the span it returns to splice in
 * a new value, or appends a pair when there is none. Setters return a new text, while
 * AppendNewPair changes its argument. Placeholder expansion uses GetStr and shares one budget
 * across its recursive calls.
 */
#include "support/param_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "support/date_time.h"

namespace grevik {
namespace {

// Placeholder nesting and the number of replacements are bounded, so that values that refer
// to themselves (directly or through others) end instead of growing without limit.
constexpr int kMaxExpandDepth = 16;
// Counts the replacements of one ExpandPlaceholders call over all depths. The depth limit alone
// would still let values with several placeholders each multiply from level to level.
constexpr int kMaxExpandReplacements = 4096;

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Per byte: 1 when every value escapes it, 2 when only list items do.
constexpr std::array<uint8_t, 256> kEscapes = [] {
  std::array<uint8_t, 256> escapes{};
  for (int c = 0; c < 32; ++c) escapes[c] = 1;
  for (char c : {'/', '&', '=', '#'}) escapes[static_cast<uint8_t>(c)] = 1;
  // A plain value may be a whole list whose bars are separators, so "|" is escaped only inside a
  // single item.
  escapes['|'] = 2;
  return escapes;
}();

bool NeedsEscape(char c, bool item) {
  // The table's numbers work as bits: mask 1 leaves out the "|" entry, mask 3 catches both kinds.
  return (kEscapes[static_cast<uint8_t>(c)] & (item ? 3 : 1)) != 0;
}

bool NeedsEncoding(std::string_view s, bool item) {
  for (char c : s) {
    if (NeedsEscape(c, item)) return true;
  }
  return false;
}

void AppendControlEscape(std::string* out, char c) {
  out->push_back('#');
  out->append(std::to_string(static_cast<unsigned char>(c)));
  // The ";" ends the number. Without it a line feed followed by "5" would become "#105" and decode
  // as "i".
  out->push_back(';');
}

void AppendEncoded(std::string* out, std::string_view s, bool item) {
  // Runs without escapes are copied whole: most values have none.
  for (size_t at = 0; at < s.size();) {
    size_t end = at;
    while (end < s.size() && !NeedsEscape(s[end], item)) ++end;
    out->append(s.data() + at, end - at);
    if (end == s.size()) return;
    const char c = s[end];
    at = end + 1;
    switch (c) {
      case '/':
        out->append("//");
        break;
      case '&':
        out->append("/A");
        break;
      case '=':
        out->append("/E");
        break;
      case '#':
        out->append("/N");
        break;
      case '|':
        out->append("/D");
        break;
      // What reaches this branch is below 32, as the other characters marked in kEscapes have
      // their own case.
      default:
        AppendControlEscape(out, c);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Zero means "no such escape", which is unambiguous because no escape here stands for a zero byte.
// Case matters: "O" and "C" give braces, "o" and "c" square brackets. AppendEncoded writes
// brackets and braces unescaped, so these four forms are only read.
char SlashEscape(char c) {
  switch (c) {
    case '/':
      return '/';
    case 'A':
      return '&';
    case 'E':
      return '=';
    case 'N':
      return '#';
    case 'D':
      return '|';
    case 'O':
      return '{';
    case 'C':
      return '}';
    case 'o':
      return '[';
    case 'c':
      return ']';
    default:
      return 0;
  }
}

// Decodes the "#..." character reference at s[i] (s[i] == '#'); returns the index after it.
size_t DecodeReference(std::string_view s, size_t i, std::string* out) {
  ++i;
  if (i < s.size() && s[i] == '$') {
    ++i;
    const size_t end = std::min(s.size(), i + 2);
    // Both digits must be there: "#$41" gives "A". A bad or cut-off pair gives "?" and is passed
    // over all the same. This form has no closing ";".
    const bool ok = end - i == 2 && HexDigit(s[i]) >= 0 && HexDigit(s[i + 1]) >= 0;
    out->push_back(ok ? static_cast<char>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1])) : '?');
    return end;
  }
  int code = 0;
  int digits = 0;
  // Three digits at most keep code below 1000, and it is then taken modulo 256: "#300;" gives byte
  // 44, a comma. With no digit at all the result is "?".
  while (digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '9') {
    code = code * 10 + (s[i] - '0');
    ++digits;
    ++i;
  }
  if (i < s.size() && s[i] == ';') ++i;
  out->push_back(digits > 0 ? static_cast<char>(code % 256) : '?');
  return i;
}

bool NeedsDecoding(std::string_view s) {
  return s.find_first_of("/#") != std::string_view::npos;
}

// Case-insensitive (ASCII letters) comparison of text at pos with the whole of key.
bool MatchesAt(std::string_view text, size_t pos, std::string_view key) {
  // pos may equal text.size(), as after a final "&", but must not exceed it, or the unsigned
  // subtraction would wrap around.
  if (text.size() - pos < key.size()) return false;
  for (size_t k = 0; k < key.size(); ++k) {
    if (UpperAscii(text[pos + k]) != UpperAscii(key[k])) return false;
  }
  return true;
}

// First pair whose encoded key matches: the pair starts the text or follows an "&".
bool FindEncodedKey(std::string_view text, std::string_view enc, size_t* begin) {
  auto key_at = [&](size_t pos) {
    // The position after the key is checked to lie inside the text before it is read. Requiring
    // "=" right there keeps a search for "AB" from stopping at "&ABC=1".
    if (!MatchesAt(text, pos, enc) || pos + enc.size() >= text.size()) return false;
    if (text[pos + enc.size()] != '=') return false;
    *begin = pos + enc.size() + 1;
    return true;
  };
  if (key_at(0)) return true;
  for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
    if (key_at(amp + 1)) return true;
  }
  return false;
}

// The raw value of the first pair with the key, still encoded.
bool RawValue(std::string_view text, std::string_view key, std::string_view* raw) {
  size_t begin = 0;
  size_t end = 0;
  if (!LocateValue(text, key, &begin, &end)) return false;
  *raw = text.substr(begin, end - begin);
  return true;
}

bool ReadIntegerValue(std::string_view raw, int32_t* out) {
  // Text without escapes is read in place, which saves a string for the usual number.
  if (!NeedsDecoding(raw)) return ReadInteger(raw, out);
  return ReadInteger(ParamDecode(raw), out);
}

std::string AppendPair(std::string_view text, std::string_view key, std::string_view value) {
  std::string out;
  out.reserve(text.size() + key.size() + value.size() + 8);
  out.append(text);
  AppendNewPair(&out, key, value);
  return out;
}

// Each replacement is expanded on its own before it joins the result, and the search goes on after
// the closing delimiter. A delimiter inside a value can therefore never pair up with one in the
// surrounding template. With "%" and "&N=Ann", "Hi %N%!" gives "Hi Ann!".
std::string Expand(std::string_view tmpl, std::string_view text, char delimiter, int depth,
                   int* budget) {
  std::string result;
  size_t copy = 0;
  size_t search = 0;
  // When the budget is used up, or a delimiter has no partner, the loop ends and the rest of tmpl
  // is copied as it stands.
  while (*budget > 0) {
    const size_t first = tmpl.find(delimiter, search);
    if (first == std::string_view::npos) break;
    const size_t second = tmpl.find(delimiter, first + 1);
    if (second == std::string_view::npos) break;
    --*budget;
    std::string replacement = second == first + 1
                                  ? std::string(1, delimiter)
                                  : GetStr(text, tmpl.substr(first + 1, second - first - 1), "(?)");
    // At the depth limit the value goes in unexpanded. The single delimiter made from a doubled
    // one survives the recursion, since it finds no partner there.
    if (depth < kMaxExpandDepth) {
      replacement = Expand(replacement, text, delimiter, depth + 1, budget);
    }
    result.append(tmpl.substr(copy, first - copy));
    result.append(replacement);
    search = copy = second + 1;
  }
  result.append(tmpl.substr(copy));
  return result;
}

}  // namespace

std::string ParamEncode(std::string_view s) {
  if (!NeedsEncoding(s, false)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  AppendEncoded(&out, s, false);
  return out;
}

std::string EscapeControlChars(std::string_view s) {
  std::string out;
  AppendEscapedControlChars(&out, s);
  return out;
}

void AppendEscapedControlChars(std::string* out, std::string_view s) {
  // Compared as unsigned, so that bytes from 0x80 up are not taken for control characters where
  // char is signed.
  const auto is_control = [](char c) { return static_cast<unsigned char>(c) < 32; };
  auto plain = s.begin();
  for (auto control = std::find_if(plain, s.end(), is_control); control != s.end();
       control = std::find_if(plain, s.end(), is_control)) {
    out->append(plain, control);
    AppendControlEscape(out, *control);
    plain = control + 1;
  }
  out->append(plain, s.end());
}

std::string ParamEncodeItem(std::string_view s) {
  if (!NeedsEncoding(s, true)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  AppendEncoded(&out, s, true);
  return out;
}

std::string ParamDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '/') {
      // A "/" at the very end has nothing after it and counts as an unknown escape, so it is kept.
      const char decoded = i + 1 < s.size() ? SlashEscape(s[i + 1]) : 0;
      if (decoded != 0) {
        out.push_back(decoded);
        i += 2;
      } else {
        // An unknown escape stays as written; its second character is not read again.
        out.append(s.substr(i, 2));
        i += 2;
      }
    } else if (c == '#') {
      i = DecodeReference(s, i, &out);
    } else {
      // Copy the run of ordinary characters in one go.
      size_t run = i + 1;
      while (run < s.size() && s[run] != '/' && s[run] != '#') ++run;
      out.append(s.substr(i, run - i));
      i = run;
    }
  }
  return out;
}

// *begin and *end are written only on success; an empty value gives two equal positions.
bool LocateValue(std::string_view text, std::string_view key, size_t* begin, size_t* end) {
  size_t value_begin = 0;
  bool found;
  // The key is looked up as it would be written, "A=B" as "A/EB". Keys that need no escape are
  // used directly, without a copy.
  if (NeedsEncoding(key, false)) {
    found = FindEncodedKey(text, ParamEncode(key), &value_begin);
  } else {
    found = FindEncodedKey(text, key, &value_begin);
  }
  if (!found) return false;
  const size_t amp = text.find('&', value_begin);
  *begin = value_begin;
  *end = amp == std::string_view::npos ? text.size() : amp;
  return true;
}

std::string GetStr(std::string_view text, std::string_view key, std::string_view def) {
  std::string_view raw;
  if (!RawValue(text, key, &raw)) return std::string(def);
  if (!NeedsDecoding(raw)) return std::string(raw);
  return ParamDecode(raw);
}

int32_t GetInt(std::string_view text, std::string_view key, int32_t def) {
  std::string_view raw;
  int32_t value = 0;
  if (!RawValue(text, key, &raw) || !ReadIntegerValue(raw, &value)) return def;
  return value;
}

double GetFloat(std::string_view text, std::string_view key, double def) {
  std::string_view raw;
  double value = 0;
  if (!RawValue(text, key, &raw)) {
    // The default goes the way a written value would: rounded to 15 digits.
    return ReadFloat(FloatText(def), &value) ? value : def;
  }
  // A value that is present but not a number gives def unrounded, unlike a missing one.
  const bool ok = NeedsDecoding(raw) ? ReadFloat(ParamDecode(raw), &value) : ReadFloat(raw, &value);
  return ok ? value : def;
}

bool GetBool(std::string_view text, std::string_view key, bool def) {
  std::string_view raw;
  if (!RawValue(text, key, &raw)) return def;
  int32_t value = 0;
  // A value that is present but unreadable is false, whatever def says: "&K=yes" gives false even
  // when def is true.
  return ReadIntegerValue(raw, &value) && value != 0;
}

double GetDate(std::string_view text, std::string_view key, double def) {
  std::string_view raw;
  // The default takes the same route through the compact date text as a stored value; def itself
  // comes back only when that text can't be read.
  const std::string value = RawValue(text, key, &raw) ? ParamDecode(raw) : FormatCompactDate(def);
  double date = 0;
  return ReadCompactDate(value, &date) ? date : def;
}

bool HasKey(std::string_view text, std::string_view key) {
  size_t begin = 0;
  size_t end = 0;
  return LocateValue(text, key, &begin, &end);
}

bool PairAt(std::string_view text, int n, std::string* key, std::string* value) {
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  const std::string_view t = text.substr(start);
  if (t.empty() || n < 1) return false;
  // A text without the leading "&" reads as if it had one in front (position -1).
  std::ptrdiff_t amp = t[0] == '&' ? 0 : -1;
  for (int i = 1; i < n; ++i) {
    const size_t next = t.find('&', static_cast<size_t>(amp + 1));
    if (next == std::string_view::npos) return false;
    amp = static_cast<std::ptrdiff_t>(next);
  }
  const size_t key_begin = static_cast<size_t>(amp + 1);
  const size_t eq = t.find('=', key_begin + 1);
  if (eq == std::string_view::npos) return false;
  std::string raw_key(t.substr(key_begin, eq - key_begin));
  for (char& c : raw_key) c = UpperAscii(c);
  std::string decoded = ParamDecode(raw_key);
  // The value is looked up by key instead of being cut from this pair, so a repeated key reports
  // the first value each time: "&A=1&a=2" gives "A" and "1" for n = 2 as well.
  if (value != nullptr) *value = GetStr(text, decoded);
  if (key != nullptr) *key = std::move(decoded);
  return true;
}

std::string SetStr(std::string_view text, std::string_view key, std::string_view value) {
  size_t begin = 0;
  size_t end = 0;
  if (!LocateValue(text, key, &begin, &end)) return AppendPair(text, key, value);
  std::string out;
  out.reserve(text.size() - (end - begin) + value.size() + 8);
  // The text up to and including "=" is copied, so the key keeps its spelling and the pair its
  // place. Later pairs with the same key remain.
  out.append(text.substr(0, begin));
  AppendEncoded(&out, value, false);
  out.append(text.substr(end));
  return out;
}

std::string SetInt(std::string_view text, std::string_view key, int64_t value) {
  return SetStr(text, key, std::to_string(value));
}

std::string SetFloat(std::string_view text, std::string_view key, double value) {
  return SetStr(text, key, FloatText(value));
}

std::string SetBool(std::string_view text, std::string_view key, bool value) {
  return SetStr(text, key, value ? "1" : "0");
}

std::string SetDateTime(std::string_view text, std::string_view key, double value) {
  return SetStr(text, key, FormatCompactDateTime(value));
}

std::string AddIfAbsent(std::string_view text, std::string_view key, std::string_view value) {
  // A key with an empty value counts as present and is not filled in.
  if (HasKey(text, key)) return std::string(text);
  return AppendPair(text, key, value);
}

void AppendNewPair(std::string* text, std::string_view key, std::string_view value) {
  text->push_back('&');
  AppendEncoded(text, key, false);
  text->push_back('=');
  AppendEncoded(text, value, false);
}

std::string MergeDefaults(std::string_view text, std::string_view defaults) {
  std::string out(text);
  std::string key;
  std::string value;
  // AddIfAbsent looks in the growing out, so a key repeated in defaults is added once, and a key
  // already in text wins. The loop ends at the first n for which PairAt finds no pair.
  for (int n = 1; PairAt(defaults, n, &key, &value); ++n) out = AddIfAbsent(out, key, value);
  return out;
}

std::string ExpandPlaceholders(std::string_view tmpl, std::string_view text, char delimiter) {
  int budget = kMaxExpandReplacements;
  return Expand(tmpl, text, delimiter, 0, &budget);
}

}  // namespace grevik
