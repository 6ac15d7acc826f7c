#include "platform/clock.h"

#include <chrono>

namespace grevik {

uint64_t TickCount() {
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// 100 ns ticks: the counter's raw value is shown to clients as a whole number, and at this
// rate it stays below 15 digits for years of uptime.
using HighResTicks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;

int64_t HighResCounter() {
  return std::chrono::duration_cast<HighResTicks>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t HighResFrequency() {
  return HighResTicks::period::den;
}

LocalTime LocalNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Every log and traffic line asks; the broken-down time changes once a second.
  thread_local std::time_t cached_second = -1;
  thread_local std::tm cached_tm{};
  if (ts.tv_sec != cached_second) {
    localtime_r(&ts.tv_sec, &cached_tm);
    cached_second = ts.tv_sec;
  }
  LocalTime out{};
  out.tm = cached_tm;
  out.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return out;
}

bool LocalTimeOf(std::time_t seconds, std::tm* out) {
  return localtime_r(&seconds, out) != nullptr;
}

std::time_t SecondsOfLocal(std::tm local) {
  local.tm_isdst = -1;
  return mktime(&local);
}

}  // namespace grevik
