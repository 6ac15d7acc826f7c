#include "support/ini_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ini_parse.h"
#include "support/settings.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

// Section names no other test reads: a skip lasts for the whole process.
constexpr char kSkipped[] = "CacheSkippedList";
constexpr int kListLines = 20000;

size_t EntryCount(const IniSections& sections) {
  size_t count = 0;
  for (const IniSection& section : sections) count += section.entries.size();
  return count;
}

// A long skipped section among others, named in both spellings and by a header that only the
// profile reading takes; the answers for the other sections stay those of the full parse.
TEST(IniCacheTest, SkippedSectionIsLeftOutAndOthersReadAsBefore) {
  std::string text =
      "\xEF\xBB\xBF[Before]\r\nA = \"1\"\r\nB=x\r\n"
      "[cacheskippedlist]\r\nBefore=shadowed\r\n"
      "[After]\r\nA=2\r\n"
      "[CacheSkippedList] trailing\r\nAfter=3\r\n"
      "[CacheSkippedList]\r\n";
  for (int i = 0; i < kListLines; ++i) text += "HOST-" + std::to_string(i) + "=1\r\n";
  text += "[Tail]\r\nC = 'q' \r\n[Before]\r\nA=second\r\n";
  TempFolder folder;
  folder.Write("grevik.ini", text);
  const std::string file = folder.Path() + "grevik.ini";

  IniCacheSkipSection(kSkipped);
  auto ini = ParsedIniFile(file);
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(FindSection(ini->profile, kSkipped), nullptr);
  EXPECT_EQ(FindSection(ini->whole_file, kSkipped), nullptr);
  // The list's lines are not held: only the other sections' few entries are.
  EXPECT_LT(EntryCount(ini->profile) + EntryCount(ini->whole_file), 20u);

  const IniSections profile = ParseProfile(text);
  const IniSections whole_file = ParseWholeFile(text);
  for (const char* name : {"Before", "After", "Tail", "Missing"}) {
    SCOPED_TRACE(name);
    for (const char* key : {"A", "B", "C", "After"}) {
      SCOPED_TRACE(key);
      const std::string* want = FindValue(profile, name, key);
      const std::string* got = FindValue(ini->profile, name, key);
      EXPECT_EQ(got ? *got : "<none>", want ? *want : "<none>");
      want = FindValue(whole_file, name, key);
      got = FindValue(ini->whole_file, name, key);
      EXPECT_EQ(got ? *got : "<none>", want ? *want : "<none>");
    }
  }
  struct Case {
    const char* section;
    const char* key;
    std::string value;
  } cases[] = {
      {"Before", "A", "1"},
      {"before", "b", "x"},
      {"After", "A", "2"},
      {"Tail", "C", "q"},
      {"Tail", "c", "q"},
      {kSkipped, "After", "<default>"},
      {kSkipped, "HOST-1", "<default>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ReadIniString(c.section, c.key, "<default>", file), c.value);
  }
  EXPECT_EQ(ReadIniSection("Before", file), (std::vector<std::string>{"A=1", "B=x"}));
  EXPECT_EQ(ReadIniSection("Tail", file), std::vector<std::string>{"C=q"});
  EXPECT_TRUE(ReadIniSection(kSkipped, file).empty());
}

// Every section and entry in order, for comparing two readings whole.
std::string Flat(const IniSections& sections) {
  std::string flat;
  for (const IniSection& section : sections) {
    flat += "[" + section.name + "]\n";
    for (const IniEntry& entry : section.entries) flat += entry.key + "=" + entry.value + "\n";
  }
  return flat;
}

// The file is read line by line; both readings are those of its text parsed whole, whatever
// its line ends, a byte order mark, a last line without an end or a line longer than a piece
// of the reading.
TEST(IniCacheTest, ReadingsAreThoseOfTheWholeText) {
  const std::string long_value(3 << 20, 'v');
  const std::string texts[] = {
      "\xEF\xBB\xBF[A]\r\nk = \"q\" \r\n;c=1\r\n[B] x\r\nk=2\r\n[ C ]\nk='3'",
      "k=0\n[A]\nk\n=v\n[A]\nk=second\n\n[B\n]k=4\n",
      "[A]\r\nlong=" + long_value + "\r\nafter=1\r\n[B]\r\n\xEF\xBB\xBFk=5",
      "",
  };
  TempFolder folder;
  const std::string file = folder.Path() + "readings.ini";
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    folder.Write("readings.ini", text);
    ForgetIniFile(file);
    auto ini = ParsedIniFile(file);
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(Flat(ini->profile), Flat(ParseProfile(text)));
    EXPECT_EQ(Flat(ini->whole_file), Flat(ParseWholeFile(text)));
  }
}

}  // namespace
}  // namespace grevik
