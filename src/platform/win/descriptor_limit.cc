#include "platform/descriptor_limit.h"

namespace grevik {

// Windows sockets are handles, bounded by memory rather than by a per-process limit to raise.
int64_t RaiseDescriptorLimit() {
  return 0;
}

int64_t DescriptorLimit() {
  return 0;
}

}  // namespace grevik
