/*
 * Exercises SafeFormat, which fills a pattern with typed arguments and gives the pattern back
 * unchanged when the two do not fit. Most tests are tables of Case rows that ExpectAll passes
 * through Format and compares with the exact text. The rest cover pointers and the fixed
 * separators from FormatConventions.
 */
#include "support/safe_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace grevik {
namespace {

struct Case {
  std::string pattern;
  std::vector<FormatArg> args;
  std::string expected;
};

// The number of arguments is fixed at each call, so every length needs its own branch. A case may
// hold at most four; further ones would not be passed on.
std::string Format(const Case& c) {
  switch (c.args.size()) {
    case 0:
      return SafeFormat(c.pattern, {});
    case 1:
      return SafeFormat(c.pattern, {c.args[0]});
    case 2:
      return SafeFormat(c.pattern, {c.args[0], c.args[1]});
    case 3:
      return SafeFormat(c.pattern, {c.args[0], c.args[1], c.args[2]});
    default:
      return SafeFormat(c.pattern, {c.args[0], c.args[1], c.args[2], c.args[3]});
  }
}

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Format(c), c.expected) << c.pattern;
}

// The width of the argument's type matters for %u and %x: an int of -1 wraps to 4294967295, while
// a 64-bit value prints in full. For integers precision is the least number of digits, not
// counting the sign; for text it is the greatest length.
TEST(SafeFormatTest, TextsAndIntegers) {
  ExpectAll({
      {"%s: ERROR AThread=nil", {"Execute"}, "Execute: ERROR AThread=nil"},
      {"REF1=%d; REF2=%d; CanUpdate=%s",
       {12, -3, BoolText(true)},
       "REF1=12; REF2=-3; CanUpdate=True"},
      {"%d.%d", {5, 12}, "5.12"},
      {"[%5d|%-5d|%.4d|%.4d]", {42, 42, 42, -42}, "[   42|42   |0042|-0042]"},
      {"[%6.3d]", {7}, "[   007]"},
      {"%05d", {7}, "    7"},  // no zero flag: "05" is the width
      {"%d", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
      {"%u|%u|%u", {-1, 7, int64_t{5000000000}}, "4294967295|7|5000000000"},
      {"%x|%.4x|%x|%X", {255, 255, -1, 48879}, "FF|00FF|FFFFFFFF|BEEF"},
      {"[%s|%5s|%-5s|%.2s]", {"abc", "abc", "abc", "abc"}, "[abc|  abc|abc  |ab]"},
      {"[%4.2s]", {"abc"}, "[  ab]"},
      {"%D %S %X", {1, "x", 10}, "1 x A"},
      {"%%d %d%%", {5}, "%d 5%"},
      {"%s", {std::string_view("a\0b", 3)}, std::string("a\0b", 3)},
  });
}

// Indexes start at 0. In the first pattern %1:s takes b, the plain %s goes on to c, and %0:s
// returns to a.
TEST(SafeFormatTest, IndexTakesArgumentByPositionAndLaterOnesContinueAfterIt) {
  ExpectAll({
      {"%1:s %s %0:s", {"a", "b", "c"}, "b c a"},
      {"%0:s-%0:s", {"x"}, "x-x"},
      {"%1:-4d|", {1, 2}, "2   |"},
  });
}

// Exact halves round away from zero, so 1.125 gives 1.13, but the double nearest 2.675 lies just
// below the half and gives 2.67. With %e precision counts all digits, not just decimals. A result
// that rounds to zero loses its minus sign.
TEST(SafeFormatTest, FloatsFollowDelphiRounding) {
  // The literals are split after \xA0 because a hex escape would otherwise swallow the digits that
  // follow.
  ExpectAll({
      {"%f", {3.14159}, "3.14"},
      {"%.0f|%.2f|%.2f|%.2f", {2.5, 1.125, 2.675, 0.005}, "3|1.13|2.67|0.01"},
      {"%.1f|%.3f|%f", {-0.04, -1.5, 0.0}, "0.0|-1.500|0.00"},
      {"[%8.2f|%-8.2f]", {3.14159, 3.14159}, "[    3.14|3.14    ]"},
      {"%.2f", {999.999}, "1000.00"},
      {"%e", {1000.0}, "1.00000000000000E+003"},
      {"%.3e|%e", {-0.000123456, 0.0}, "-1.23E-004|0.00000000000000E+000"},
      {"%.2e", {9.99}, "1.0E+001"},
      {"%g|%g|%g|%g", {0.1, 123456.0, 1e-5, 1.0 / 3}, "0.1|123456|0.00001|0.333333333333333"},
      {"%g|%g|%.3g|%g", {1e20, 1.5e-6, 1234.0, -2.5}, "1E020|1.5E-006|1.23E003|-2.5"},
      {"%n",
       {1234567.891},
       "1\xA0"
       "234\xA0"
       "567.89"},
      {"%.0n|%n",
       {-1234.5, 12.0},
       "-1\xA0"
       "235|12.00"},
      {"%m",
       {1234.5},
       "1\xA0"
       "234.50"},
      {"%f", {1e20}, "1E020"},
      {"%f|%e|%f",
       {std::nan(""), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()},
       "NAN|INF|-INF"},
  });
}

// Addresses that fit 32 bits are padded to eight digits, larger ones to sixteen.
TEST(SafeFormatTest, PointersAreUpperCaseHex) {
  EXPECT_EQ(SafeFormat("%p", reinterpret_cast<const void*>(0x1234)), "00001234");
  EXPECT_EQ(SafeFormat("%p", reinterpret_cast<const void*>(0xABCDEF012)), "0000000ABCDEF012");
  EXPECT_EQ(SafeFormat("[%10p]", static_cast<const void*>(nullptr)), "[  00000000]");
}

// One misfit rejects the whole pattern, so nothing is half filled in. Integers are not converted
// for %f nor floats for %d, and huge widths or precisions are refused too.
TEST(SafeFormatTest, MismatchReturnsPatternUnchanged) {
  ExpectAll({
      {"100% %d", {}, "100% %d"},
      {"100%", {1}, "100%"},
      {"%d", {"text"}, "%d"},
      {"%s", {5}, "%s"},
      {"%f", {5}, "%f"},
      {"%d", {1.5}, "%d"},
      {"%p", {"text"}, "%p"},
      {"a=%d b=%d", {1}, "a=%d b=%d"},
      {"%2:d", {1, 2}, "%2:d"},
      {"%y", {1}, "%y"},
      {"%*d", {5, 3}, "%*d"},
      {"%-", {1}, "%-"},
      {"%5.", {1}, "%5."},
      {"%99999999d", {1}, "%99999999d"},
      {"%.99999999s", {"x"}, "%.99999999s"},
  });
}

TEST(SafeFormatTest, ConventionsAreFixed) {
  const FormatSettings& fs = FormatConventions();
  EXPECT_EQ(fs.decimal_separator, '.');
  EXPECT_EQ(fs.date_separator, '.');
  EXPECT_EQ(fs.thousand_separator, "\xA0");
  EXPECT_EQ(fs.list_separator, ';');
  EXPECT_EQ(fs.currency_text, "");
  // Compares addresses: each call must return the same object, not an equal copy.
  EXPECT_EQ(&fs, &FormatConventions());
}

}  // namespace
}  // namespace grevik
