// Whether RegistryLock is held, seen from another thread (the lock is re-entrant, so the
// holder itself cannot tell).
#pragma once

#include <thread>

#include "protocol/registry_lock.h"

namespace grevik {

inline bool RegistryLockHeldElsewhere() {
  bool taken = false;
  std::thread probe([&taken] {
    taken = RegistryLock().try_lock();
    if (taken) RegistryLock().unlock();
  });
  probe.join();
  return !taken;
}

}  // namespace grevik
