#include "support/date_time.h"

#include <charconv>
#include <cmath>

#include "platform/clock.h"

namespace grevik {
namespace {

constexpr long long kMsPerDay = 86400000;
// Day 0 is 1899-12-30, which is day -25569 of the Unix calendar.
constexpr long long kUnixDayOfZero = -25569;
// 0001-01-01 and 9999-12-31 as day numbers: the representable range.
constexpr long long kFirstDay = -693593;
constexpr long long kLastDay = 2958465;

// All zero means no date, since a decoded date has at least year 1.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Proleptic Gregorian day numbers since 1970-01-01 (H. Hinnant's algorithms).
long long DaysFromCivil(long long y, long long m, long long d) {
  // The counted year starts in March, which puts the leap day at its end; January and February
  // belong to the year before.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Day of that year, with 1 March as 0: 1 May gives (153 * 2 + 2) / 5 = 61, the 31 days of March
  // and 30 of April.
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days; 719468 is the number of days from 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, Fields* f) {
  z += 719468;
  // Division truncates towards zero, so a negative day is shifted first to land in the era below.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  f->day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  f->month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  f->year = static_cast<int>(yoe + era * 400 + (f->month <= 2));
}

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1..12, as it indexes the table; EncodeDate checks it before calling.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// All zero for a value outside 0001-01-01 .. 9999-12-31 (or not a number). The time of day
// of a negative value counts forwards from its midnight, as the day-count convention has it.
Fields Decode(TDateTime value) {
  Fields f;
  // Checked before the rounding, whose result is unspecified for a value too large for the
  // integer. The spare day at each end is cut off exactly below.
  if (!std::isfinite(value) || value < kFirstDay - 1 || value > kLastDay + 1) return f;
  const long long total = std::llround(value * kMsPerDay);
  // Truncation towards zero keeps a negative value's date: -1.25 gives day -1 and, from the
  // absolute remainder, 06:00 on 1899-12-29.
  const long long days = total / kMsPerDay;
  if (days < kFirstDay || days > kLastDay) return f;
  CivilFromDays(days + kUnixDayOfZero, &f);
  long long ms = std::llabs(total) % kMsPerDay;
  f.millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  f.second = static_cast<int>(ms % 60);
  ms /= 60;
  f.minute = static_cast<int>(ms % 60);
  f.hour = static_cast<int>(ms / 60);
  return f;
}

// A short decimal number with blanks around it (Trim rules: every code up to 32).
bool ReadDatePart(std::string_view s, int* out) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  const bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // Can't overflow: ReadCompactDate passes at most four characters.
    value = value * 10 + (c - '0');
  }
  *out = negative ? -value : value;
  return true;
}

}  // namespace

// Without printf's cost: every log line and traffic line has a date and a time.
void AppendZeroPadded(std::string& out, int value, int width) {
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  const int size = static_cast<int>(end - digits);
  if (value >= 0 && size < width) out.append(static_cast<size_t>(width - size), '0');
  out.append(digits, end);
}

TDateTime Now() {
  const LocalTime now = LocalNow();
  TDateTime value = 0;
  // A leap second is shown as 59, since EncodeDateTime refuses 60 and value would stay 0.
  EncodeDateTime(now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday, now.tm.tm_hour,
                 now.tm.tm_min, std::min(now.tm.tm_sec, 59), now.millisecond, &value);
  return value;
}

bool EncodeDate(int year, int month, int day, TDateTime* out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  *out = static_cast<TDateTime>(DaysFromCivil(year, month, day) - kUnixDayOfZero);
  return true;
}

bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                    TDateTime* out) {
  TDateTime date = 0;
  if (!EncodeDate(year, month, day, &date)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    return false;
  }
  // Noon gives 43200000 / 86400000 = 0.5. Before day 0 the fraction is taken away from the date,
  // the form that Decode reads: 06:00 on 1899-12-29 is -1 - 0.25 = -1.25.
  const double time =
      static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
  *out = date < 0 ? date - time : date + time;
  return true;
}

void DecodeDateTime(TDateTime value, int* year, int* month, int* day, int* hour, int* minute,
                    int* second, int* millisecond) {
  const Fields f = Decode(value);
  *year = f.year;
  *month = f.month;
  *day = f.day;
  *hour = f.hour;
  *minute = f.minute;
  *second = f.second;
  *millisecond = f.millisecond;
}

std::string FormatCompactDate(TDateTime value) {
  const Fields f = Decode(value);
  std::string text;
  AppendZeroPadded(text, f.year, 4);
  AppendZeroPadded(text, f.month, 2);
  AppendZeroPadded(text, f.day, 2);
  return text;
}

std::string FormatCompactDateTime(TDateTime value) {
  const Fields f = Decode(value);
  std::string text;
  text.reserve(14);
  AppendZeroPadded(text, f.year, 4);
  AppendZeroPadded(text, f.month, 2);
  AppendZeroPadded(text, f.day, 2);
  AppendZeroPadded(text, f.hour, 2);
  AppendZeroPadded(text, f.minute, 2);
  AppendZeroPadded(text, f.second, 2);
  return text;
}

bool ReadCompactDate(std::string_view text, TDateTime* out) {
  auto part = [&](size_t start, size_t length) {
    // substr throws for a start past the end; an empty part makes ReadDatePart return false
    // instead, so 202401, without a day, is refused.
    return start < text.size() ? text.substr(start, length) : std::string_view();
  };
  int year = 0;
  int month = 0;
  int day = 0;
  return ReadDatePart(part(0, 4), &year) && ReadDatePart(part(4, 2), &month) &&
         ReadDatePart(part(6, 2), &day) && EncodeDate(year, month, day, out);
}

int64_t StampSecond(TDateTime value) {
  // Rounds to milliseconds first, as Decode does, so the count changes together with the shown
  // second: 1999.6 ms rounds to 2000 and counts as 2.
  return std::llround(value * kMsPerDay) / 1000;
}

void StampTexts::Update(TDateTime now) {
  const int64_t second = StampSecond(now);
  if (second == second_) return;
  second_ = second;
  const std::string date = FormatShortDate(now);
  const std::string time = FormatLongTime(now);
  // 24 characters hold the texts of any day a clock can read.
  date_size_ = date.copy(date_, sizeof date_);
  time_size_ = time.copy(time_, sizeof time_);
}

std::string FormatShortDate(TDateTime value) {
  const Fields f = Decode(value);
  std::string text;
  AppendZeroPadded(text, f.day, 2);
  text += '.';
  AppendZeroPadded(text, f.month, 2);
  text += '.';
  AppendZeroPadded(text, f.year, 4);
  return text;
}

std::string FormatLongTime(TDateTime value) {
  const Fields f = Decode(value);
  std::string text;
  AppendZeroPadded(text, f.hour, 1);
  text += ':';
  AppendZeroPadded(text, f.minute, 2);
  text += ':';
  AppendZeroPadded(text, f.second, 2);
  return text;
}

TDateTime DateTimeOfSeconds(long long seconds, int millisecond) {
  // Brings millisecond into 0..999, the range EncodeDateTime accepts: 10 s and -1500 ms become 8 s
  // and 500 ms.
  seconds += millisecond / 1000;
  millisecond %= 1000;
  if (millisecond < 0) {
    millisecond += 1000;
    seconds -= 1;
  }
  std::tm local{};
  TDateTime value = 0;
  if (!LocalTimeOf(static_cast<std::time_t>(seconds), &local)) return value;
  EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 std::min(local.tm_sec, 59), millisecond, &value);
  return value;
}

long long SecondsOfDateTime(TDateTime value) {
  const Fields f = Decode(value);
  // A value without a date gives 0, the same as the epoch itself.
  if (f.year == 0) return 0;
  std::tm local{};
  local.tm_year = f.year - 1900;
  local.tm_mon = f.month - 1;
  local.tm_mday = f.day;
  local.tm_hour = f.hour;
  local.tm_min = f.minute;
  local.tm_sec = f.second;
  return static_cast<long long>(SecondsOfLocal(local));
}

}  // namespace grevik
