/*
 * Reads and raises RLIMIT_NOFILE, reporting the soft limit as a signed number.
 */
#include "platform/descriptor_limit.h"

#include <sys/resource.h>

namespace grevik {
namespace {

int64_t SoftLimit(const rlimit& limit) {
  // RLIM_INFINITY is the largest unsigned value; a plain cast would make it -1.
  return limit.rlim_cur == RLIM_INFINITY ? INT64_MAX : static_cast<int64_t>(limit.rlim_cur);
}

}  // namespace

int64_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // When the system refuses, limit still holds the old values.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return SoftLimit(limit);
}

int64_t DescriptorLimit() {
  rlimit limit{};
  return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? SoftLimit(limit) : 0;
}

}  // namespace grevik
