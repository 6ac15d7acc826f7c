/*
 * Checks the upper-casing, comparison, trimming and UTF-8 conversion of Windows-1251 texts, where
 * each character is one byte and the letters reach into the upper half of the table.
 */
#include "support/ansi.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace grevik {
namespace {

TEST(AnsiTest, UpperTableRaisesExactlyTheWindows1251Letters) {
  // Holds only the bytes that change. Latin letters and 0xE0 to 0xFF move down by 32, so 0xE0
  // becomes 0xC0; a byte without an entry must map to itself.
  std::map<int, int> expected;
  for (int c = 'a'; c <= 'z'; ++c) expected[c] = c - 32;
  for (int c = 0xE0; c <= 0xFF; ++c) expected[c] = c - 32;
  // Lower and upper byte of the letters that do not keep the distance of 32, such as 0xB8 and
  // 0xA8.
  const int pairs[][2] = {{0xB8, 0xA8}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E},
                          {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5}, {0xBA, 0xAA},
                          {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF}, {0x83, 0x81}, {0x90, 0x80}};
  for (const auto& pair : pairs) expected[pair[0]] = pair[1];
  for (int c = 0; c < 256; ++c) {
    auto it = expected.find(c);
    int want = it == expected.end() ? c : it->second;
    // The cast back avoids negative values for bytes from 0x80 on where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(c))), want) << c;
  }
}

TEST(AnsiTest, UpperCaseAndSameText) {
  const std::string lower = Cp1251FromUtf8("ёлка reception-2 №5");
  const std::string upper = Cp1251FromUtf8("ЁЛКА RECEPTION-2 №5");
  EXPECT_EQ(AnsiUpperCase(lower), upper);
  EXPECT_TRUE(AnsiSameText(lower, upper));
  EXPECT_FALSE(AnsiSameText(lower, upper + " "));
  EXPECT_FALSE(AnsiSameText("abc", "abd"));
  EXPECT_TRUE(AnsiSameText("", ""));
  // ASCII upper-casing leaves the Cyrillic letters as they are.
  EXPECT_EQ(AsciiUpperCase(lower), Cp1251FromUtf8("ёлка RECEPTION-2 №5"));
}

TEST(AnsiTest, TrimRemovesControlCharactersAndBlanksOnly) {
  EXPECT_EQ(Trim(" \t\r\n\x01 a b \x1F"), "a b");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // the no-break space is no blank
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(AnsiTest, Cp1251FromUtf8) {
  EXPECT_EQ(Cp1251FromUtf8("Запущена"), "\xC7\xE0\xEF\xF3\xF9\xE5\xED\xE0");
  EXPECT_EQ(Cp1251FromUtf8("plain"), "plain");
}

}  // namespace
}  // namespace grevik
