/*
 * Exercises the conversions between text and numbers: ReadInteger and ReadFloat report success and
 * deliver the number through a pointer, and FloatText writes a double with at most fifteen digits.
 * Tables fix the accepted forms and the limits, and a random test runs FloatText and ReadFloat in
 * a circle to show that they agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/param_text.h"

namespace grevik {
namespace {

// Stands for a refusal in the table below, so no case may expect this number as a real result.
constexpr int32_t kUnreadable = 0x5eed;

int32_t IntOf(const std::string& s) {
  int32_t value = kUnreadable;
  return ReadInteger(s, &value) ? value : kUnreadable;
}

// Decimal numbers outside the signed 32-bit range are refused, but hex may fill all 32 bits, so
// $FFFFFFFF is -1. Leading zeros do not count towards that limit. The last case passes a length to
// keep its zero byte, which makes the text unreadable.
TEST(ParamValueTest, ReadIntegerFollowsStrToInt) {
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"12", 12},
      {"  12", 12},
      {"+12", 12},
      {"-12", -12},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"$1F", 31},
      {"x1f", 31},
      {"X1F", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-$10", -16},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},
      {"$000000001", 1},
      {"0", 0},
      {"12 ", kUnreadable},
      {"", kUnreadable},
      {"   ", kUnreadable},
      {"-", kUnreadable},
      {"$", kUnreadable},
      {"0x", kUnreadable},
      {"1a", kUnreadable},
      {"1.0", kUnreadable},
      {"\t1", kUnreadable},
      {"- 1", kUnreadable},
      {"2147483648", kUnreadable},
      {"-2147483649", kUnreadable},
      {"20240305140709", kUnreadable},
      {"99999999999999999999999999", kUnreadable},
      {"$100000000", kUnreadable},
      {std::string("1\0", 2), kUnreadable},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(IntOf(text), expected) << text;
}

// Too small a number becomes zero and is accepted, while one too large is refused. Comma and point
// both serve as the decimal sign, but only one may appear.
TEST(ParamValueTest, ReadFloatAcceptsCommaSignExponentAndBlanks) {
  const std::vector<std::pair<std::string, double>> good = {
      {"2.5", 2.5},  {" 2.5 ", 2.5},  {"-2.5", -2.5},  {"+2.5", 2.5}, {"2,3", 2.3},
      {"1e3", 1000}, {"1E-3", 0.001}, {"1.5e+2", 150}, {".5", 0.5},   {"5.", 5},
      {"007", 7},    {"1e-400", 0},   {"0.1", 0.1},    {"1,5E1", 15},
  };
  for (const auto& [text, expected] : good) {
    double value = -1;
    EXPECT_TRUE(ReadFloat(text, &value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  const std::vector<std::string> bad = {"",    " ",   ".",     "e5",   "1e",    "1e+",
                                        "abc", "inf", "nan",   "0x10", "1.2.3", "1,2,3",
                                        "1 2", "\t1", "1e400", "--1",  "1e5x",  "$10"};
  for (const std::string& text : bad) {
    // A refused text must leave the output as it was, which this start value reveals.
    double value = -1;
    EXPECT_FALSE(ReadFloat(text, &value)) << text;
    EXPECT_EQ(value, -1) << text;
  }
  double negative_zero = 1;
  ASSERT_TRUE(ReadFloat("-1e-400", &negative_zero));
  // Zero and negative zero compare equal, so only the sign bit can tell them apart.
  EXPECT_TRUE(std::signbit(negative_zero));
}

// Rounding comes before the choice of notation: 999999999999999.9 rounds up to 1E15 and so takes
// the exponent form, which starts there and below 0.00001. The sign of negative zero is dropped.
TEST(ParamValueTest, FloatTextIsShortestWithFifteenDigits) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {100, "100"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345, "123456789012345"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {999999999999999.9, "1E15"},
      {1234567890123456, "1.23456789012346E15"},
      {0.00001, "0.00001"},
      {0.0000123, "0.0000123"},
      {0.000009999999999999999, "0.00001"},
      {0.000001, "1E-6"},
      {-1.5e-7, "-1.5E-7"},
      {1.5e20, "1.5E20"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(FloatText(value), expected) << expected;
}

TEST(ParamValueTest, FloatTextReadsBackToFifteenDigits) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 20000; ++i) {
    const double value = mantissa(random) * std::pow(10.0, exponent(random));
    const std::string text = FloatText(value);
    double back = 0;
    ASSERT_TRUE(ReadFloat(text, &back)) << text;
    // Rounding to fifteen digits moves a value by at most 5e-15 of its size, so this allows twice
    // that.
    ASSERT_NEAR(back, value, std::fabs(value) * 1e-14) << text;
    // Fifteen digits survive the trip through a double, so writing the number again must give the
    // same text.
    ASSERT_EQ(FloatText(back), text);
  }
}

}  // namespace
}  // namespace grevik
