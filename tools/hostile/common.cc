// Small helpers the scenarios share.
#include <algorithm>
#include <ctime>

#include "hostile.h"

namespace grevik::hostile {

// The time is local. The text takes 12 + 14 = 26 characters, which fits the buffer with its NUL.
std::string PlainStamp() {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "&RID=1&TIME=%Y%m%d%H%M%S", &local);
  return stamp;
}

void SleepUntil(Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    // The last step is cut to what remains: 120 ms takes 50, 50 and 20.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(50)));
  }
}

}  // namespace grevik::hostile
