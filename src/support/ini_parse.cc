#include "support/ini_parse.h"

#include <charconv>
#include <cstdint>

namespace grevik {
namespace {

constexpr size_t kMaxProfileValue = 2047;

// Bytes up to and including the space count as blank, so the "\r" left by a CR LF line end goes
// too. The unsigned cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative
// and being trimmed.
std::string_view TrimView(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  return s.substr(begin, end - begin);
}

// An editor may have saved the file with a UTF-8 byte order mark; it is not part of a line.
size_t BomLength(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

// Calls f(line, begin, next) for every line: its text without "\n", where it starts and where
// the next line starts.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  size_t pos = BomLength(text);
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    size_t end = eol == std::string_view::npos ? text.size() : eol;
    // Without a last "\n" the line ends at the text's end, which also ends the loop: "a\nb" gives
    // (a, 0, 2) and (b, 2, 3).
    size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
    f(text.substr(pos, end - pos), pos, next);
    pos = next;
  }
}

// A trimmed line "[name]...": the name is what stands before the first "]".
bool ProfileHeader(std::string_view line, std::string_view* name) {
  if (line.empty() || line[0] != '[') return false;
  size_t close = line.find(']', 1);
  if (close == std::string_view::npos) return false;
  *name = TrimView(line.substr(1, close - 1));
  return true;
}

// Only the outer brackets go: "[a]b]" is named "a]b" here but "a" in ProfileHeader, and "[a] x" is
// no header here.
bool WholeFileHeader(std::string_view line, std::string_view* name) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  *name = TrimView(line.substr(1, line.size() - 2));
  return true;
}

std::string ProfileValue(std::string_view value) {
  value = TrimView(value);
  // The size test keeps a lone quote, which is both first and last character, from counting as a
  // pair.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    value = value.substr(1, value.size() - 2);
  }
  // The cut comes after the quotes are removed, so they don't count towards the limit. Blanks
  // inside them survive, as trimming is already done.
  return std::string(value.substr(0, kMaxProfileValue));
}

bool IsSkipped(const std::vector<std::string>& skipped, std::string_view name) {
  for (const std::string& skip : skipped) {
    if (SameIniName(skip, name)) return true;
  }
  return false;
}

std::string WholeFileValue(std::string_view value) {
  return std::string(TrimView(value));
}

}  // namespace

IniReading::IniReading(bool profile_rules, const std::vector<std::string>& skipped)
    : profile_rules_(profile_rules), skipped_(skipped) {}

void IniReading::Line(std::string_view line) {
  line = TrimView(line);
  if (line.empty() || line[0] == ';') return;
  std::string_view name;
  if (profile_rules_ ? ProfileHeader(line, &name) : WholeFileHeader(line, &name)) {
    skipping_ = IsSkipped(skipped_, name);
    sections_.push_back(IniSection{std::string(name), {}, skipping_});
    return;
  }
  if (skipping_) return;
  size_t eq = line.find('=');
  if (sections_.empty() || eq == std::string_view::npos) return;
  const std::string_view value = line.substr(eq + 1);
  sections_.back().entries.push_back(
      IniEntry{std::string(TrimView(line.substr(0, eq))),
               profile_rules_ ? ProfileValue(value) : WholeFileValue(value)});
}

IniReadings::IniReadings(const std::vector<std::string>& skipped)
    : profile_(true, skipped), whole_file_(false, skipped) {}

void IniReadings::Line(std::string_view line) {
  if (first_line_) {
    first_line_ = false;
    line.remove_prefix(BomLength(line));
  }
  profile_.Line(line);
  whole_file_.Line(line);
}

namespace {

IniSections Parse(std::string_view text, bool profile_rules,
                  const std::vector<std::string>& skipped) {
  IniReading reading(profile_rules, skipped);
  ForEachLine(text, [&](std::string_view line, size_t, size_t) { reading.Line(line); });
  return reading.Take();
}

}  // namespace

IniSections ParseProfile(std::string_view text, const std::vector<std::string>& skipped) {
  return Parse(text, true, skipped);
}

IniSections ParseWholeFile(std::string_view text, const std::vector<std::string>& skipped) {
  return Parse(text, false, skipped);
}

const IniSection* FindSection(const IniSections& sections, std::string_view name) {
  for (const IniSection& section : sections) {
    if (!section.skipped && SameIniName(section.name, name)) return &section;
  }
  return nullptr;
}

const std::string* FindValue(const IniSections& sections, std::string_view section,
                             std::string_view key) {
  // A later section of the same name is not searched, even when the first one lacks the key.
  const IniSection* found = FindSection(sections, section);
  if (!found) return nullptr;
  for (const IniEntry& entry : found->entries) {
    if (SameIniName(entry.key, key)) return &entry.value;
  }
  return nullptr;
}

std::string IniWithValue(std::string text, std::string_view section, std::string_view key,
                         std::string_view value) {
  value = value.substr(0, value.find_first_of("\r\n"));
  bool inside = false;   // within the first section of that name
  bool found = false;    // that section exists
  size_t insert_at = 0;  // after the section's last non-blank line
  size_t replace_begin = std::string_view::npos;
  size_t replace_end = 0;
  std::string file_key;
  ForEachLine(text, [&](std::string_view line, size_t begin, size_t next) {
    if (replace_begin != std::string_view::npos) return;
    std::string_view trimmed = TrimView(line);
    std::string_view name;
    if (ProfileHeader(trimmed, &name)) {
      if (!found && SameIniName(name, section)) {
        found = inside = true;
        insert_at = next;
      } else {
        inside = false;
      }
      return;
    }
    if (!inside || trimmed.empty()) return;
    insert_at = next;
    size_t eq = trimmed.find('=');
    if (trimmed[0] == ';' || eq == std::string_view::npos) return;
    std::string_view line_key = TrimView(trimmed.substr(0, eq));
    if (!SameIniName(line_key, key)) return;
    file_key = line_key;
    replace_begin = begin;
    replace_end = begin + line.size() - (line.ends_with('\r') ? 1 : 0);
  });
  if (replace_begin != std::string_view::npos) {
    text.replace(replace_begin, replace_end - replace_begin, file_key + "=" + std::string(value));
    return text;
  }
  std::string added = std::string(key) + "=" + std::string(value) + "\r\n";
  if (!found) {
    added = "[" + std::string(section) + "]\r\n" + added;
    insert_at = text.size();
  }
  // The line before may be the file's last one, without a line end.
  if (insert_at > 0 && text[insert_at - 1] != '\n') added = "\r\n" + added;
  text.insert(insert_at, added);
  return text;
}

IniSectionScan::IniSectionScan(std::string_view section, bool profile_rules)
    : section_(section), profile_rules_(profile_rules) {}

bool IniSectionScan::Entry(std::string_view line, std::string_view* key, std::string* value) {
  if (first_line_) {
    first_line_ = false;
    line.remove_prefix(BomLength(line));
  }
  line = TrimView(line);
  if (line.empty() || line[0] == ';') return false;
  std::string_view name;
  if (profile_rules_ ? ProfileHeader(line, &name) : WholeFileHeader(line, &name)) {
    inside_ = !seen_ && SameIniName(name, section_);
    seen_ = seen_ || inside_;
    return false;
  }
  const size_t eq = line.find('=');
  if (!inside_ || eq == std::string_view::npos) return false;
  *key = TrimView(line.substr(0, eq));
  *value = profile_rules_ ? ProfileValue(line.substr(eq + 1)) : WholeFileValue(line.substr(eq + 1));
  return true;
}

bool ParseIniInteger(std::string_view text, int* out) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // Read as unsigned so that all 32 bits fit: "0xFFFFFFFF" gives -1.
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    // from_chars stops at the first character it can't use, so the end is compared as well;
    // otherwise "0x1G" would pass as 1.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    *out = static_cast<int>(value);
    return true;
  }
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars accepts "-" but not "+", so the plus is removed by hand. Without this test "+-5"
    // would read as -5.
    if (text.starts_with('-')) return false;
  }
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *out = value;
  return true;
}

bool SameIniName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace grevik
