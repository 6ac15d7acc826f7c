/*
 * A TDateTime counts days from 30 December 1899 in its whole part and the time of day in its
 * fraction. The tests encode calendar values, decode or format them again, and convert them to and
 * from seconds through local time. Most build their values with At, so a fault in EncodeDateTime
 * shows in many of them. The last test ties StampSecond to the formatted texts.
 */
#include "support/date_time.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace grevik {
namespace {

// A refused date fails the test but still returns 0, which is 30 December 1899.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  TDateTime value = 0;
  EXPECT_TRUE(EncodeDateTime(y, m, d, h, n, s, ms, &value));
  return value;
}

TEST(DateTimeTest, EncodeDateCountsDaysFromDecember1899) {
  struct Case {
    int y, m, d;
    double days;
  };
  const std::vector<Case> cases = {
      {1899, 12, 30, 0},  {1900, 1, 1, 2},         {2024, 3, 5, 45356}, {2000, 2, 29, 36585},
      {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1899, 12, 29, -1},  {1600, 3, 1, -109511},
  };
  for (const Case& c : cases) {
    // No case expects a fraction, so a value left unset cannot pass, not even where 0 is expected.
    TDateTime value = 0.5;
    ASSERT_TRUE(EncodeDate(c.y, c.m, c.d, &value)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(value, c.days) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(DateTimeTest, ImpossibleDatesAndTimesAreRefused) {
  struct Case {
    int y, m, d, h, n, s, ms;
  };
  // 1900 is no leap year although 4 divides it, as 400 does not divide it.
  const std::vector<Case> cases = {
      {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},
      {2024, 13, 1, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0},  {2024, 4, 31, 0, 0, 0, 0},
      {2023, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0}, {2024, 1, 1, 24, 0, 0, 0},
      {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000},
      {2024, 1, 1, -1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    TDateTime value = 123.25;
    EXPECT_FALSE(EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms, &value))
        << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.n << ":" << c.s;
    // A refusal must leave the caller's value as it was.
    EXPECT_EQ(value, 123.25);
  }
  TDateTime leap = 0;
  EXPECT_TRUE(EncodeDate(2024, 2, 29, &leap));
}

TEST(DateTimeTest, DecodeInvertsEncodeAcrossTheWholeRange) {
  for (long long day = -693593; day <= 2958465; day += 997) {
    for (int ms : {0, 1, 43200000, 86399999}) {
      int y, m, d, h, n, s, milli;
      // Below zero the fraction is subtracted, because the time still runs forward from midnight:
      // noon of day -1 is -1.5, not -0.5.
      const TDateTime value = day < 0 ? day - ms / 86400000.0 : day + ms / 86400000.0;
      DecodeDateTime(value, &y, &m, &d, &h, &n, &s, &milli);
      ASSERT_EQ(At(y, m, d, h, n, s, milli), value) << day << " " << ms;
    }
  }
}

TEST(DateTimeTest, NegativeValuesCountTheTimeForwardFromMidnight) {
  EXPECT_EQ(At(1899, 12, 29, 6), -1.25);
  EXPECT_EQ(FormatCompactDateTime(-1.25), "18991229060000");
  // The whole part of -0.5 is zero, so this is noon of 30 December and not of the 29th.
  EXPECT_EQ(FormatCompactDateTime(-0.5), "18991230120000");
}

TEST(DateTimeTest, FormatsWriteTheFixedPatterns) {
  // The 999 milliseconds are dropped and do not round the second up to 4.
  const TDateTime value = At(2024, 3, 5, 9, 7, 3, 999);
  EXPECT_EQ(FormatCompactDateTime(value), "20240305090703");
  EXPECT_EQ(FormatCompactDate(value), "20240305");
  EXPECT_EQ(FormatShortDate(value), "05.03.2024");
  EXPECT_EQ(FormatLongTime(value), "9:07:03");
  EXPECT_EQ(FormatLongTime(At(2024, 3, 5, 23, 59, 59)), "23:59:59");
  EXPECT_EQ(FormatCompactDateTime(0), "18991230000000");
  EXPECT_EQ(FormatShortDate(0), "30.12.1899");
  EXPECT_EQ(FormatLongTime(0), "0:00:00");
  // A hair before midnight rounds to the next day, not to 24:00:00.
  EXPECT_EQ(FormatCompactDateTime(At(2024, 3, 5) + 0.9999999999), "20240306000000");
}

TEST(DateTimeTest, OutOfRangeValuesDecodeToZeros) {
  // -693594 and 2958466 lie one day outside the years 1 to 9999. NaN compares false with
  // everything, so a range test must be written to reject it too.
  for (double odd : {-1e300, 1e300, -693594.0, 2958466.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(FormatCompactDateTime(odd), "00000000000000") << odd;
    EXPECT_EQ(FormatShortDate(odd), "00.00.0000") << odd;
    EXPECT_EQ(SecondsOfDateTime(odd), 0) << odd;
  }
}

TEST(DateTimeTest, ReadCompactDateReadsTheFirstEightCharacters) {
  // The fields are four, two and two characters wide and may hold leading blanks or a plus: "
  // 202+3+5" splits into " 202", "+3" and "+5". What follows the eighth character is ignored.
  const std::vector<std::pair<std::string, TDateTime>> good = {
      {"20240305", At(2024, 3, 5)},
      {"20240305140709", At(2024, 3, 5)},
      {"2024 3 5", At(2024, 3, 5)},
      {" 202+3+5", At(202, 3, 5)},
  };
  for (const auto& [text, expected] : good) {
    TDateTime value = -1;
    EXPECT_TRUE(ReadCompactDate(text, &value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  // Seven characters are too few, and neither "$3" nor "-3" passes as a month.
  for (const std::string text : {"", "2024", "202403", "2024030", "20241305", "20240230",
                                 "abcd0101", "00000101", "2024$3x5", "2024-3-5"}) {
    TDateTime value = -1;
    EXPECT_FALSE(ReadCompactDate(text, &value)) << text;
  }
}

TEST(DateTimeTest, SecondsConvertThroughLocalTime) {
  // Noon avoids the hours that daylight-saving changes make ambiguous.
  const TDateTime noon = At(2024, 3, 5, 12);
  const long long seconds = SecondsOfDateTime(noon);
  EXPECT_EQ(DateTimeOfSeconds(seconds), noon);
  EXPECT_EQ(DateTimeOfSeconds(seconds, 250), At(2024, 3, 5, 12, 0, 0, 250));
  // Milliseconds beyond a second carry: 1250 is one second and 250 ms. Negative ones borrow, as
  // the next line shows.
  EXPECT_EQ(DateTimeOfSeconds(seconds, 1250), At(2024, 3, 5, 12, 0, 1, 250));
  EXPECT_EQ(DateTimeOfSeconds(seconds, -250), At(2024, 3, 5, 11, 59, 59, 750));
  // Both are local noons, so the difference is a full day only where no clock change falls between
  // them.
  EXPECT_EQ(SecondsOfDateTime(At(2024, 3, 6, 12)) - seconds, 86400);
}

TEST(DateTimeTest, NowLiesBetweenTwoReadingsOfTheClock) {
  auto reading = [] {
    const LocalTime t = LocalNow();
    // tm counts years from 1900 and months from 0. Its second can be 60 in a leap second, which
    // EncodeDateTime refuses, hence the limit of 59.
    return At(t.tm.tm_year + 1900, t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min,
              std::min(t.tm.tm_sec, 59), t.millisecond);
  };
  const TDateTime before = reading();
  const TDateTime now = Now();
  const TDateTime after = reading();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

// Stamps are formatted once per StampSecond: values of one count must show the same date and
// time, also where milliseconds round over a second or a midnight.
TEST(DateTimeTest, OneStampSecondOneDateAndTime) {
  constexpr double kMs = 1.0 / 86400000;
  std::vector<TDateTime> values;
  for (TDateTime base : {At(2024, 3, 5, 9, 7, 3), At(2024, 3, 6), At(1899, 12, 30)}) {
    // The offsets lie around half milliseconds, where rounding decides the second: 999.4 gives 999
    // ms, while 999.6 gives 1000 and so the next second.
    for (double ms :
         {-1000.4, -1000.5, -999.6, -500.0, -0.6, -0.5, -0.4, 0.0, 0.4, 0.5, 999.4, 999.5, 999.6}) {
      values.push_back(base + ms * kMs);
    }
  }
  for (TDateTime a : values) {
    for (TDateTime b : values) {
      // Leaves out the negative offsets from day 0, whose sums fall below zero, where the fraction
      // counts the other way.
      if (a < 0 || b < 0) continue;
      const bool same_text =
          FormatShortDate(a) == FormatShortDate(b) && FormatLongTime(a) == FormatLongTime(b);
      // Checked both ways: equal counts need equal texts, and different counts need different
      // ones.
      EXPECT_EQ(StampSecond(a) == StampSecond(b), same_text) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace grevik
