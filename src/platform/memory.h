// Giving freed heap memory back to the system.
#pragma once

#include <cstddef>

namespace grevik {

// Buffers at least this long are worth giving back once freed.
inline constexpr size_t kLargeBufferBytes = 1 << 20;

// Returns the free memory at the top and in the holes of the heap to the system, so that a
// burst of long replies does not stay resident.
void ReturnFreeMemory();

}  // namespace grevik
