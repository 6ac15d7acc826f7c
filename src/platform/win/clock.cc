/*
 * Reads the Windows tick, performance and calendar clocks, and converts between seconds and local
 * calendar time.
 */
#include "platform/clock.h"

#include <windows.h>

#include <ctime>

namespace grevik {

uint64_t TickCount() {
  return GetTickCount64();
}

int64_t HighResCounter() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

int64_t HighResFrequency() {
  // The frequency is fixed while the system runs, so it is asked for once.
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  return frequency;
}

LocalTime LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalTime out{};
  // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
  out.tm.tm_year = now.wYear - 1900;
  out.tm.tm_mon = now.wMonth - 1;
  out.tm.tm_mday = now.wDay;
  out.tm.tm_hour = now.wHour;
  out.tm.tm_min = now.wMinute;
  out.tm.tm_sec = now.wSecond;
  out.tm.tm_wday = now.wDayOfWeek;
  out.tm.tm_isdst = -1;
  out.millisecond = now.wMilliseconds;
  return out;
}

bool LocalTimeOf(std::time_t seconds, std::tm* out) {
  return localtime_s(out, &seconds) == 0;
}

std::time_t SecondsOfLocal(std::tm local) {
  // -1 lets mktime decide whether daylight saving time applies. local is a copy, so mktime's
  // adjustments don't reach the caller.
  local.tm_isdst = -1;
  return mktime(&local);
}

}  // namespace grevik
