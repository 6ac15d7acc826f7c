// Whether the lock is held, seen from another thread (the lock is re-entrant, so the holder
// itself cannot tell).
#pragma once

#include <thread>

#include "protocol/registry_lock.h"

namespace grevik {

inline bool RegistryLockHeldElsewhere(RegistryMutex& lock) {
  bool taken = false;
  std::thread probe([&taken, &lock] {
    taken = lock.try_lock();
    if (taken) lock.unlock();
  });
  probe.join();
  return !taken;
}

}  // namespace grevik
