// The two readings of a settings file's text, and the edit behind a settings write.
//
// The profile reading follows the Windows profile rules: a section starts at a line "[name]"
// (text after the first "]" ignored), keys and names are trimmed, a value loses one pair of
// matching double or single quotes and is cut at 2047 characters, lines starting with ";"
// are comments. The whole-file reading takes a section only from a line that is "[name]"
// as a whole and keeps values verbatim. Both ignore lines without "=" and lines before the
// first section; lookups take the first section and the first key, without ASCII case.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grevik {

struct IniEntry {
  std::string key;
  std::string value;
};

struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;  // file order
  // A section left out (see ParseProfile): it keeps its place, no entries, and no lookup
  // finds it.
  bool skipped = false;
};

using IniSections = std::vector<IniSection>;

// Sections named in skipped (without ASCII case) are left out with their lines, which cost
// no more than a look each; only their names stay, where they stood.
IniSections ParseProfile(std::string_view text, const std::vector<std::string>& skipped = {});
IniSections ParseWholeFile(std::string_view text, const std::vector<std::string>& skipped = {});

// One reading of a text given line by line, so that a large file need not be held whole.
class IniReading {
 public:
  // By the profile rules or the whole-file rules; skipped as for ParseProfile.
  IniReading(bool profile_rules, const std::vector<std::string>& skipped);

  // The text's next line without its "\n".
  void Line(std::string_view line);
  IniSections Take() { return std::move(sections_); }

 private:
  bool profile_rules_;
  std::vector<std::string> skipped_;
  bool skipping_ = false;
  IniSections sections_;
};

// Both readings of a text given line by line.
class IniReadings {
 public:
  explicit IniReadings(const std::vector<std::string>& skipped);

  // The text's next line without its "\n" (the first one may start with a byte order mark).
  void Line(std::string_view line);
  IniSections TakeProfile() { return profile_.Take(); }
  IniSections TakeWholeFile() { return whole_file_.Take(); }

 private:
  bool first_line_ = true;
  IniReading profile_;
  IniReading whole_file_;
};

// The first section of that name; nullptr when there is none.
const IniSection* FindSection(const IniSections& sections, std::string_view name);
// The value of the first key of that name in the first section of that name; nullptr when
// either is missing.
const std::string* FindValue(const IniSections& sections, std::string_view section,
                             std::string_view key);

// The text with key set to value in the first section of that name (by the profile rules):
// the key's first line is replaced, or a line is added after the section's last line, or
// the section is added at the end. Other lines stay byte for byte; new lines end in CR LF.
// A line break in value ends it, so that a value cannot add lines of its own. The text is
// edited in place: a long file is not held twice.
std::string IniWithValue(std::string text, std::string_view section, std::string_view key,
                         std::string_view value);

// The entries of the first section of one name, taken line by line, so that a large file
// need not be held whole: key and value as ParseProfile (profile rules) or ParseWholeFile
// would give them.
class IniSectionScan {
 public:
  IniSectionScan(std::string_view section, bool profile_rules);

  // The text's next line without its "\n" (the first one may start with a byte order mark).
  // True when it is an entry of the section; *key and *value then hold it.
  bool Entry(std::string_view line, std::string_view* key, std::string* value);

 private:
  std::string section_;
  bool profile_rules_;
  bool first_line_ = true;
  bool inside_ = false;
  bool seen_ = false;
};

// Section and key names compare without ASCII case.
bool SameIniName(std::string_view a, std::string_view b);

// Decimal, or hexadecimal after "0x"/"0X"; false for anything else or beyond 32 bits.
bool ParseIniInteger(std::string_view text, int* out);

}  // namespace grevik
