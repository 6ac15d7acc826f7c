// Facts about the running process and thread.
#pragma once

#include <cstdint>

namespace grevik {

// Kernel identifier of the calling thread.
uint32_t CurrentThreadId();

// Bytes of virtual address space in use by the process; 0 when unknown.
uint64_t VirtualMemoryUsed();
// Bytes of the process in physical memory; 0 when unknown.
uint64_t ResidentMemoryUsed();

// Lifts the soft limit of open descriptors to the hard one: every connection costs one.
void RaiseOpenFileLimit();

// A file size limit set by whoever started the process then costs the write past it (like a
// full disk), not the whole process.
void IgnoreFileSizeSignal();

}  // namespace grevik
