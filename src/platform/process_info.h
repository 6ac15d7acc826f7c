// Facts about the running process and thread.
#pragma once

#include <cstdint>

namespace grevik {

// Kernel identifier of the calling thread.
uint32_t CurrentThreadId();

// Bytes of virtual address space in use by the process; 0 when unknown.
uint64_t VirtualMemoryUsed();

}  // namespace grevik
