// The process's limit on open descriptors: every connection takes one.
#pragma once

#include <cstdint>

namespace grevik {

// Raises the soft limit to the hard one, so that many connections fit; the limit in force
// afterwards (0 when it cannot be read).
int64_t RaiseDescriptorLimit();

// The soft limit in force; 0 when it cannot be read.
int64_t DescriptorLimit();

}  // namespace grevik
