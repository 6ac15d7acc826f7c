#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace grevik {
namespace {

TEST(CodepageTest, Utf8ToCp1251) {
  EXPECT_EQ(Cp1251OfUtf8("Остановлена"), "\xCE\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xE0");
  EXPECT_EQ(Cp1251OfUtf8("ё№€ Ґ"), "\xB8\xB9\x88 \xA5");
  EXPECT_EQ(Cp1251OfUtf8(""), "");
}

TEST(CodepageTest, UnmappableAndBrokenSequencesBecomeQuestionMarks) {
  EXPECT_EQ(Cp1251OfUtf8("a中b"), "a?b");       // not in the code page: the whole character
  EXPECT_EQ(Cp1251OfUtf8("a\xC3(b"), "a?(b");   // broken: only the stray byte
  EXPECT_EQ(Cp1251OfUtf8("a\xFF\xFE"), "a??");  // never UTF-8
  EXPECT_EQ(Cp1251OfUtf8("end\xD0"), "end?");   // cut short
}

TEST(CodepageTest, Cp1251ToUtf8RoundTrips) {
  EXPECT_EQ(Utf8OfCp1251("\xCE\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xE0"), "Остановлена");
  EXPECT_EQ(Utf8OfCp1251("\xB8\xB9\x88 \xA5"), "ё№€ Ґ");
  EXPECT_EQ(Utf8OfCp1251("a\x98"
                         "b"),
            "a\xEF\xBF\xBD"
            "b");  // the one undefined byte: U+FFFD
  EXPECT_EQ(Utf8OfCp1251(""), "");
}

}  // namespace
}  // namespace grevik
