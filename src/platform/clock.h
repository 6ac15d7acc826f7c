// Clocks of the operating system.
#pragma once

#include <cstdint>
#include <ctime>

namespace grevik {

// Milliseconds since the system started (includes suspend time).
uint64_t TickCount();

// Monotonic high-resolution counter and its ticks per second.
int64_t HighResCounter();
int64_t HighResFrequency();

// Broken-down local wall-clock time of now, with milliseconds.
struct LocalTime {
  std::tm tm;
  int millisecond;
};
LocalTime LocalNow();

// Local broken-down time <-> seconds since the epoch (DST resolved by the C library).
bool LocalTimeOf(std::time_t seconds, std::tm* out);
std::time_t SecondsOfLocal(std::tm local);

}  // namespace grevik
