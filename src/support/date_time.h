// Date-time values: days since 1899-12-30 as a double, the fraction the local time of day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace grevik {

using TDateTime = double;

TDateTime Now();
// False (and *out untouched) for an impossible date or time.
bool EncodeDate(int year, int month, int day, TDateTime* out);
bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                    TDateTime* out);
void DecodeDateTime(TDateTime value, int* year, int* month, int* day, int* hour, int* minute,
                    int* second, int* millisecond);

// Appends value in decimal, zeros in front up to width digits (printf's "%0<width>d").
void AppendZeroPadded(std::string& out, int value, int width);

std::string FormatCompactDateTime(TDateTime value);  // yyyymmddhhnnss
std::string FormatCompactDate(TDateTime value);      // yyyymmdd
// The whole seconds (since day 0) that the formatted date and time of value show: texts
// formatted for one value fit every value with the same count. For values from day 0 on.
int64_t StampSecond(TDateTime value);
std::string FormatShortDate(TDateTime value);  // dd.mm.yyyy
std::string FormatLongTime(TDateTime value);   // h:nn:ss

// The short date and long time of a clock read line after line, formatted again only when the
// second they show changes. Not thread-safe. Trivially destructible, so that a thread may keep
// one (thread_local objects with destructors are torn down after their memory under mingw-w64).
class StampTexts {
 public:
  // Brings the texts to the second of now.
  void Update(TDateTime now);
  std::string_view date() const { return {date_, date_size_}; }
  std::string_view time() const { return {time_, time_size_}; }

 private:
  int64_t second_ = -1;
  char date_[24] = {};
  char time_[24] = {};
  size_t date_size_ = 0;
  size_t time_size_ = 0;
};
// yyyymmdd (further characters ignored), each part trimmed and read as a decimal number;
// false for an unreadable part or an impossible date.
bool ReadCompactDate(std::string_view text, TDateTime* out);

// Seconds since the epoch <-> TDateTime in local time.
TDateTime DateTimeOfSeconds(long long seconds, int millisecond = 0);
long long SecondsOfDateTime(TDateTime value);

}  // namespace grevik
