/*
 * Exercises a text of "&KEY=value" pairs: its encoding, the lookup of keys, the typed getters and
 * setters, merging and placeholder expansion. Setters take a text and return a new one, so results
 * are chained; getters find the first pair with the key, decode its value and fall back to a
 * default. Both sides meet in the escapes, which keep "&", "=", "/" and "#" out of stored keys and
 * values. Two tests with fixed seeds feed in random bytes, one comparing the lookup with a simple
 * model written here.
 */
#include "support/param_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/date_time.h"

namespace grevik {
namespace {

using namespace std::string_literals;

// Invalid parts fail the running test but do not stop it; the caller still gets a value back.
TDateTime Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  TDateTime value = 0;
  EXPECT_TRUE(EncodeDateTime(y, m, d, h, n, s, 0, &value));
  return value;
}

// The text after the last step of the build test, and the input of the read test. In it /A is "&",
// /E is "=", // is "/", /N is "#", and a control code is its decimal number between "#" and ";".
const std::string kExample =
    "&RID=18&TIME=20240305140709&NOTE=a/Ab/Ec//d/Ne&MEMO=line1#13;#10;line2";

// Each step works on the result of the one before, so their order matters. Setting "rid" late
// shows that a replaced pair keeps its place and the spelling of its key.
TEST(ParamTextTest, WorkedExampleBuildsStepByStep) {
  struct Step {
    std::function<std::string(const std::string&)> call;
    std::string expected;
  };
  const std::vector<Step> steps = {
      {[](const std::string& t) { return SetInt(t, "RID", 17); }, "&RID=17"},
      {[](const std::string& t) { return SetDateTime(t, "TIME", Date(2024, 3, 5, 14, 7, 9)); },
       "&RID=17&TIME=20240305140709"},
      {[](const std::string& t) { return SetStr(t, "NOTE", "a&b=c/d#e"); },
       "&RID=17&TIME=20240305140709&NOTE=a/Ab/Ec//d/Ne"},
      {[](const std::string& t) { return SetInt(t, "rid", 18); },
       "&RID=18&TIME=20240305140709&NOTE=a/Ab/Ec//d/Ne"},
      {[](const std::string& t) { return SetStr(t, "MEMO", "line1\r\nline2"); }, kExample},
  };
  std::string text;
  for (const Step& step : steps) {
    text = step.call(text);
    EXPECT_EQ(text, step.expected);
  }
}

// The date getter drops the time of day, and a value that is present but no number reads as false
// even when the default is true. Pairs are numbered from 1.
TEST(ParamTextTest, WorkedExampleReadsBack) {
  EXPECT_EQ(GetStr(kExample, "note"), "a&b=c/d#e");
  EXPECT_EQ(GetStr(kExample, "MEMO"), "line1\r\nline2");
  EXPECT_EQ(GetInt(kExample, "TIME", -7), -7);  // does not fit 32 bits
  EXPECT_EQ(GetInt(kExample, "RID", -7), 18);
  EXPECT_EQ(GetDate(kExample, "TIME", 0), Date(2024, 3, 5));
  EXPECT_FALSE(GetBool(kExample, "NOTE", true));
  EXPECT_TRUE(HasKey(kExample, "memo"));
  EXPECT_FALSE(HasKey(kExample, "MEM"));
  std::string key, value;
  ASSERT_TRUE(PairAt(kExample, 3, &key, &value));
  EXPECT_EQ(key, "NOTE");
  EXPECT_EQ(value, "a&b=c/d#e");
}

// Only the item encoder escapes the bar, since a bar separates items just within a list. Bytes
// from 0x7f up pass unchanged in both.
TEST(ParamTextTest, EncodeEscapesTheFourSpecialsAndControlCodes) {
  EXPECT_EQ(ParamEncode("a/b&c=d#e|f"), "a//b/Ac/Ed/Ne|f");
  EXPECT_EQ(ParamEncodeItem("a/b&c=d#e|f"), "a//b/Ac/Ed/Ne/Df");
  // The s suffix makes the literal a std::string; without it, adding '\0' would be pointer
  // arithmetic and the zero byte would be lost.
  EXPECT_EQ(ParamEncode("\r\n\t"s + '\0' + "\x1f\x7f\xff"), "#13;#10;#9;#0;#31;\x7f\xff");
  EXPECT_EQ(ParamEncode("{[]}"), "{[]}");
}

// The specials stay as they are here, so the result is for display on one line and cannot in
// general be decoded back.
TEST(ParamTextTest, EscapeControlCharsWritesOnlyControlCodesInTheEncodersForm) {
  EXPECT_EQ(EscapeControlChars("evil\r\n14.12.2026 00:00:00> FORGED"),
            "evil#13;#10;14.12.2026 00:00:00> FORGED");
  EXPECT_EQ(EscapeControlChars("\t"s + '\0' + "\x1f a/b&c=d#e|\x7f\xff"),
            "#9;#0;#31; a/b&c=d#e|\x7f\xff");
  EXPECT_EQ(EscapeControlChars(""), "");
  // Ties the two functions together for all 32 codes, so that a change to the form in one shows up
  // here.
  for (int c = 0; c < 32; ++c) {
    const std::string control(1, static_cast<char>(c));
    EXPECT_EQ(EscapeControlChars(control), ParamEncode(control)) << c;
  }
}

// Malformed input never fails: unknown escapes stay as written, and a "#" without a usable number
// becomes "?".
TEST(ParamTextTest, DecodeFollowsTheReadingRules) {
  // The decimal form takes at most three digits and then one optional ";": #1234; gives byte 123,
  // "{", and leaves "4;". Larger numbers wrap at 256, so 999 becomes 231, which is 0xe7. The hex
  // form takes two digits and leaves a following ";" in the text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"//.../A/E/N/D", "/...&=#|"},
      {"/O/C/o/c", "{}[]"},
      {"abc/", "abc/"},
      {"a/xb", "a/xb"},
      {"/#13;", "/#13;"},  // an unknown escape consumes its second character
      {"#13;", "\r"},
      {"#13", "\r"},
      {"#$0D", "\r"},
      {"#$0d;", "\r;"},
      {"#$0G", "?"},
      {"#$0", "?"},
      {"#$", "?"},
      {"#;", "?"},
      {"#", "?"},
      {"#x", "?x"},
      {"#65x", "Ax"},
      {"#1234;", "{4;"},
      {"#999;", "\xe7"},
      {"#0;", "\0"s},
      {"\xff\x01", "\xff\x01"},
  };
  for (const auto& [encoded, decoded] : cases) {
    EXPECT_EQ(ParamDecode(encoded), decoded) << encoded;
  }
}

// The last check uses all 256 byte values as the key as well, so the lookup has to encode the key
// before it searches.
TEST(ParamTextTest, EveryByteSurvivesBothEncoders) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(ParamDecode(ParamEncode(all)), all);
  EXPECT_EQ(ParamDecode(ParamEncodeItem(all)), all);
  EXPECT_EQ(GetStr(SetStr("", all, all), all), all);
}

// The literal lookup: upper-case the whole text, frame it with "&" and search.
bool ReferenceLocate(std::string_view text, std::string_view key, size_t* begin, size_t* end) {
  // Folds a to z by hand; a locale-aware function could also change bytes above 127, which must
  // match exactly.
  auto upper = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
  };
  // The added "&" at the front lets a first pair without one match, and the one at the end closes
  // the last value.
  const std::string search = "&" + upper(std::string(text)) + "&";
  const std::string pattern = "&" + upper(ParamEncode(key)) + "=";
  const size_t pos = search.find(pattern);
  if (pos == std::string::npos) return false;
  // Positions in the framed text are one higher than in the original, hence the two subtractions.
  // For "a=b" the frame is "&A=B&", the value starts at 3 and ends at 4, which gives begin 2 and
  // end 3.
  const size_t value = pos + pattern.size();
  *begin = value - 1;
  *end = search.find('&', value) - 1;
  return true;
}

TEST(ParamTextTest, LocateValueGivesTheLiteralLookupsFirstMatch) {
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 random(12345);
  // A small alphabet and texts under 12 bytes make real matches frequent. 0xe0 and 0xc0 differ by
  // 32, just as ASCII letter cases do, so folding that reaches too far would be caught.
  const std::string alphabet = "&=aAbB/#\xe0\xc0 ";
  const std::vector<std::string> keys = {"a", "A", "ab", "", "b/", "a&", "=", "\xe0", "#"};
  auto random_text = [&] {
    std::string text;
    const size_t length = random() % 12;
    for (size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    return text;
  };
  for (int round = 0; round < 5000; ++round) {
    const std::string text = random_text();
    for (const std::string& key : keys) {
      size_t begin = 0, end = 0, ref_begin = 0, ref_end = 0;
      const bool found = LocateValue(text, key, &begin, &end);
      ASSERT_EQ(found, ReferenceLocate(text, key, &ref_begin, &ref_end)) << text << " " << key;
      // The positions are compared for hits only; what they hold after a miss is left open.
      if (found) {
        ASSERT_EQ(begin, ref_begin) << text << " " << key;
        ASSERT_EQ(end, ref_end) << text << " " << key;
      }
    }
  }
}

// A key must follow "&" or the start of the text and be followed by "=", so RIDX and XRID do not
// answer for RID. With duplicates the first pair wins.
TEST(ParamTextTest, KeysMatchWithoutAsciiCaseOnlyAtPairStarts) {
  EXPECT_EQ(GetInt("RID=5&TIME=1", "RID", 0), 5);
  EXPECT_EQ(GetInt("&RIDX=1&XRID=2&rid=3", "RID", 0), 3);
  EXPECT_EQ(GetStr("&NOTE=RID/E4&RID=7", "RID"), "7");
  EXPECT_EQ(GetStr("&K=first&k=second", "K"), "first");
  EXPECT_EQ(GetStr("&\xe0=lower", "\xc0", "none"), "none");  // Cyrillic must match exactly
  EXPECT_EQ(GetStr("&a/Ab=v", "A&B"), "v");
  EXPECT_EQ(GetStr("&K=", "K", "def"), "");
  EXPECT_EQ(GetStr("&K=v", "X", "def"), "def");
  EXPECT_EQ(GetStr("", "K", "def"), "def");
}

// Leading blanks are accepted in an integer but trailing ones are not. For booleans the default
// serves a missing key only; a present value is true when it reads as a nonzero number, otherwise
// false.
TEST(ParamTextTest, NumberAndBoolGettersUseTheirDefaults) {
  const std::string text = "&E=&T=12 &L= 12&F=2,3&Y=yes&M=-1&Z=0&H=#36;1F";
  EXPECT_EQ(GetInt(text, "E", 9), 9);
  EXPECT_EQ(GetInt(text, "T", 9), 9);
  EXPECT_EQ(GetInt(text, "L", 9), 12);
  EXPECT_EQ(GetInt(text, "H", 9), 31);  // read after decoding
  EXPECT_EQ(GetInt(text, "missing", 9), 9);
  EXPECT_DOUBLE_EQ(GetFloat(text, "F", 0), 2.3);
  EXPECT_EQ(GetFloat(text, "Y", 1.5), 1.5);
  // Even a default that is handed back comes out rounded to fifteen digits.
  EXPECT_EQ(GetFloat(text, "missing", 0.1234567890123456789), 0.123456789012346);
  EXPECT_FALSE(GetBool(text, "Y", true));
  EXPECT_FALSE(GetBool(text, "E", true));
  EXPECT_FALSE(GetBool(text, "Z", true));
  EXPECT_TRUE(GetBool(text, "M", false));
  EXPECT_TRUE(GetBool(text, "missing", true));
  EXPECT_FALSE(GetBool(text, "missing", false));
}

TEST(ParamTextTest, GetDateReadsTheDatePartOrFallsBack) {
  // Carries a time of day so that the two fallbacks differ: an unreadable value gives this default
  // whole, a missing key only its date.
  const TDateTime def = Date(2001, 2, 3, 4, 5, 6);
  const std::vector<std::pair<std::string, TDateTime>> cases = {
      {"&D=20240305", Date(2024, 3, 5)},
      {"&D=20240305235959xyz", Date(2024, 3, 5)},
      {"&D=2024 3 5", Date(2024, 3, 5)},
      {"&D=20240230", def},
      {"&D=2024xx05", def},
      {"&D=2024", def},
      {"&D=", def},
      {"&X=1", Date(2001, 2, 3)},  // missing: the default's date at midnight
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(GetDate(text, "D", def), expected) << text;
  EXPECT_EQ(GetDate("", "D", -1e300), -1e300);  // an odd default comes back unchanged
}

TEST(ParamTextTest, PairAtEnumeratesPairsUpperCased) {
  const std::string text = "k1=a&Key/A2=b&k1=c";
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string key, value;
  for (int n = 1; PairAt(text, n, &key, &value); ++n) pairs.emplace_back(key, value);
  // The third pair reports "a", not "c", because PairAt takes the key at that position and then
  // looks its value up by name, which finds the first K1.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"K1", "a"}, {"KEY&2", "b"}, {"K1", "a"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_FALSE(PairAt(text, 0, &key, &value));
  EXPECT_FALSE(PairAt("   ", 1, &key, &value));
  EXPECT_FALSE(PairAt("&K", 1, &key, &value));
  EXPECT_FALSE(PairAt("&=5", 1, &key, &value));  // the key needs one character at least
  // Blanks are skipped to find the key, but the value is looked up in the text as given.
  ASSERT_TRUE(PairAt("  k=a&j=b", 1, &key, &value));
  EXPECT_EQ(key, "K");
  EXPECT_EQ(value, "");
}

// Only the first match changes; a later duplicate stays, shadowed. SetInt accepts numbers wider
// than the 32 bits GetInt can read, and date 0 is 30 December 1899.
TEST(ParamTextTest, SettersReplaceTheFirstPairInPlaceOrAppend) {
  EXPECT_EQ(SetStr("&a=1&A=2", "A", "x"), "&a=x&A=2");
  EXPECT_EQ(SetStr("RID=5&X=1", "rid", "6"), "RID=6&X=1");
  EXPECT_EQ(SetStr("&X=1", "Key&", "v=1"), "&X=1&Key/A=v/E1");
  EXPECT_EQ(SetStr("&K=old&L=1", "K", ""), "&K=&L=1");
  EXPECT_EQ(SetInt("", "I", -9000000000LL), "&I=-9000000000");
  EXPECT_EQ(SetBool("&B=1", "B", false), "&B=0");
  EXPECT_EQ(SetBool("", "B", true), "&B=1");
  EXPECT_EQ(SetFloat("", "F", 0.000001), "&F=1E-6");
  EXPECT_EQ(SetDateTime("", "T", 0), "&T=18991230000000");
}

// Merged keys are written in upper case. The second "file" is dropped because the first one has
// already been added by then.
TEST(ParamTextTest, AddIfAbsentAndMergeDefaultsKeepPresentValues) {
  EXPECT_EQ(AddIfAbsent("&k=1", "K", "2"), "&k=1");
  EXPECT_EQ(AddIfAbsent("&k=1", "j", "a&b"), "&k=1&j=a/Ab");
  EXPECT_EQ(MergeDefaults("&level=3", "&Level=5&file=a/Ab&Mode=x&file=z"),
            "&level=3&FILE=a/Ab&MODE=x");
  EXPECT_EQ(MergeDefaults("", ""), "");
}

// A value is expanded in turn, so %A% becomes x%B% and then xy. An unknown name gives "(?)", a
// doubled delimiter gives one delimiter, and an unpaired one stays.
TEST(ParamTextTest, ExpandPlaceholdersReplacesNamesRecursively) {
  const std::string text = "&VER=3&A=x%B%&B=y&SELF=<%SELF%>&TWICE=%TWICE%%TWICE%";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%VER%.%SUBVER%", "3.(?)"},
      {"100%%", "100%"},
      {"a%VER%b%c", "a3b%c"},
      {"%A%!", "xy!"},
      {"", ""},
      {"no delimiters", "no delimiters"},
  };
  for (const auto& [tmpl, expected] : cases) {
    EXPECT_EQ(ExpandPlaceholders(tmpl, text, '%'), expected) << tmpl;
  }
  EXPECT_EQ(ExpandPlaceholders("#VER#", text, '#'), "3");
  // Self-references stop at the nesting bound instead of running forever.
  const std::string self = ExpandPlaceholders("%SELF%", text, '%');
  // Seventeen replacements each add one bracket on both sides, then the name is left as it stands.
  EXPECT_EQ(self, std::string(17, '<') + "%SELF%" + std::string(17, '>'));
  // Each level doubles the names, so seventeen full levels would leave 131072 copies of seven
  // characters, over 900000 in all. Staying under this limit takes more than the nesting bound.
  EXPECT_LT(ExpandPlaceholders("%TWICE%", text, '%').size(), 100000u);
}

// Most results are ignored, as the calls only have to return. The alphabet is rich in escape,
// number and date characters so that the decoders' partial forms come up often.
TEST(ParamTextTest, ArbitraryBytesNeverBreakAnyOperation) {
  std::mt19937 random(99);
  const std::string alphabet = "&=/#$;|%0123456789AaEeNnDdOoCcxX \t\r\n,.-+"s + '\0' + "\xff\xe0";
  for (int round = 0; round < 3000; ++round) {
    std::string text, key;
    for (size_t i = random() % 40; i > 0; --i) text.push_back(alphabet[random() % alphabet.size()]);
    for (size_t i = random() % 4; i > 0; --i) key.push_back(alphabet[random() % alphabet.size()]);
    ParamDecode(text);
    GetStr(text, key);
    GetInt(text, key, 0);
    GetFloat(text, key, 0);
    GetBool(text, key, false);
    GetDate(text, key, 0);
    std::string k, v;
    PairAt(text, static_cast<int>(random() % 5), &k, &v);
    MergeDefaults(key, text);
    ExpandPlaceholders(text, text, '%');
    const std::string set = SetStr(text, key, text);
    // The value written can be read back unless an earlier pair shadows the key.
    if (!HasKey(text, key)) {
      EXPECT_EQ(GetStr(set, key), text);
    }
  }
}

}  // namespace
}  // namespace grevik
