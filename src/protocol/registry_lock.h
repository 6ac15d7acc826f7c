// RegistryLock: the one re-entrant lock of every server table and of TrafficCounter.
#pragma once

#include <cstdint>
#include <mutex>

namespace grevik {

std::recursive_mutex& RegistryLock();

// Traffic lines written so far; read and changed only under RegistryLock.
extern int64_t TrafficCounter;

}  // namespace grevik
